# The sign-in dialog, its page switcher and its pages.
list(APPEND TAVAUTH_SOURCES
  signin/LoginDialog.cpp signin/LoginDialog.h
  signin/LoginWidget.cpp signin/LoginWidget.ui
  signin/SignInWidget.cpp signin/SignInWidget.h signin/SignInWidget.ui
  signin/CreateAccountWidget.cpp signin/CreateAccountWidget.h signin/CreateAccountWidget.ui
  signin/LoginBindPhoneWidget.cpp signin/LoginBindPhoneWidget.h signin/LoginBindPhoneWidget.ui
  signin/SignInWithWidget.cpp signin/SignInWithWidget.h signin/SignInWithWidget.ui
  signin/ResetPasswordWidget.cpp signin/ResetPasswordWidget.h signin/ResetPasswordWidget.ui
  signin/ResetPasswordDialog.cpp
  signin/ResetPasswordSuccessWidget.cpp signin/ResetPasswordSuccessWidget.h signin/ResetPasswordSuccessWidget.ui)
list(APPEND TAVAUTH_SOURCES signin/ResetPasswordDialog.h)
list(APPEND TAVAUTH_PUBLIC_HEADERS signin/LoginWidget.h)
list(APPEND TAVAUTH_LIBS TavWidget TavroIcon)
