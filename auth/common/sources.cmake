# What the sign-in forms and the account dialogs share.
list(APPEND TAVAUTH_SOURCES
  common/AccountFieldRules.cpp common/AccountFieldRules.h
  common/AccountTextRules.cpp
  common/AuthFormText.cpp common/AuthFormText.h
  common/AuthRequest.cpp common/AuthRequest.h common/AuthSession.h
  common/AvatarImage.cpp
  common/FormBehaviour.cpp common/FormBehaviour.h
  common/GetCodeLink.cpp common/GetCodeLink.h
  common/LoadingIndicator.cpp
  common/NewPasswordForm.cpp common/NewPasswordForm.h
  common/SegmentedControl.cpp
  common/SocialLoginVerifier.cpp
  common/SubmitButton.cpp common/SubmitButton.h
  common/VerifyCodeLineEdit.cpp)
list(APPEND TAVAUTH_SOURCES
  common/AccountTextRules.h common/AvatarImage.h common/LoadingIndicator.h common/SegmentedControl.h
  common/SocialLoginVerifier.h common/VerifyCodeLineEdit.h)
list(APPEND TAVAUTH_LIBS TavStyle)
