# The account library's resource bundle: style sheets and pictures under ":/TavAuthOS/".
list(APPEND TAVAUTH_SOURCES res/TavAuthOS.qrc)
