// The C locale's numbers for one thread, through POSIX's per-thread locales.

#include "platform/codec/TavLibav.h"

#include <locale.h>

namespace TavAV {

struct CNumbers::Saved {
    locale_t c = nullptr;
    locale_t previous = nullptr;
};

CNumbers::CNumbers()
    : mSaved(new Saved) {
    mSaved->c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    if (mSaved->c)
        mSaved->previous = uselocale(mSaved->c);
}

CNumbers::~CNumbers() {
    if (!mSaved->c)
        return;
    uselocale(mSaved->previous);
    freelocale(mSaved->c);
}

} // namespace TavAV
