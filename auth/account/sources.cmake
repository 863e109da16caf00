# The account page, its bind buttons and every dialog it opens.
list(APPEND TAVAUTH_SOURCES
  account/AccountBoxes.cpp account/AccountBoxes.h
  account/BindStatusWidget.cpp
  account/CodeVerifyWidget.cpp
  account/VerifyWechatWidget.cpp
  account/AccountBindDialog.cpp
  account/AccountDialogs.cpp
  account/BindButton.cpp
  account/DeleteAccountDialog.cpp
  account/DeviceManageDialog.cpp
  account/UserPageWidgetGlobal.cpp)
list(APPEND TAVAUTH_SOURCES
  account/BindStatusWidget.h account/CodeVerifyWidget.h account/VerifyWechatWidget.h
  account/AccountBindDialog.h account/AccountDialogs.h account/BindButton.h account/DeleteAccountDialog.h
  account/DeviceManageDialog.h account/UserPageWidgetGlobal.h)
