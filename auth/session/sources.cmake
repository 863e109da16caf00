# The session: configuration, tokens, profile, login-data store, token refresh and Application.
list(APPEND TAVAUTH_SOURCES
  session/AuthConfig.cpp session/AuthConfigStore.h session/Token.cpp session/JsonMilliseconds.h session/UserInfo.cpp session/OsInfo.cpp
  session/TavStorage.cpp session/TavStorage.h session/LoginStorage.cpp session/LoginStorage.h
  session/Application.cpp session/AccessTokenManage.cpp session/AccessTokenManage.h
  session/TavAuthException.cpp)
# What the host uses; the rest of the library is not exported.
list(APPEND TAVAUTH_PUBLIC_HEADERS
  session/AuthConfig.h session/Token.h session/UserInfo.h session/OsInfo.h
  session/Application.h session/TavAuthException.h)
