// The C locale's numbers for one thread, through the C run-time's per-thread locale.

#include "platform/codec/TavLibav.h"

#include <clocale>
#include <locale.h>
#include <string>

namespace TavAV {

struct CNumbers::Saved {
    int mode = 0;
    std::string numeric;
};

CNumbers::CNumbers()
    : mSaved(new Saved) {
    mSaved->mode = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    mSaved->numeric = current ? current : "C";
    std::setlocale(LC_NUMERIC, "C");
}

CNumbers::~CNumbers() {
    std::setlocale(LC_NUMERIC, mSaved->numeric.c_str());
    _configthreadlocale(mSaved->mode);
}

} // namespace TavAV
