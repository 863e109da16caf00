// The notification sound on Windows. Under Wine there may be no sound device, so a start that
// fails is allowed; what must hold is a defined answer at once, and no crash.
#include "platform/system/TavSystemUtils.h"
#include "tests/support/windows/TavWinTest.h"

#include <cstdint>
#include <string>

using TavWinTest::Row;

namespace {

/// A silent 8-bit mono WAV file of the given length.
std::string silentWav(uint32_t seconds) {
    const uint32_t rate = 8000;
    const uint32_t dataBytes = rate * seconds;
    std::string wav;
    auto u32 = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            wav += char((value >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t value) {
        wav += char(value & 0xFF);
        wav += char(value >> 8);
    };
    wav += "RIFF";
    u32(36 + dataBytes);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);    // PCM
    u16(1);    // mono
    u32(rate); // frames per second
    u32(rate); // bytes per second
    u16(1);    // bytes per frame
    u16(8);    // bits per sample
    wav += "data";
    u32(dataBytes);
    wav += std::string(dataBytes, char(0x80));
    return wav;
}

std::wstring soundFile() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\Media\\dm\\Windows Notify Messaging.wav";
}

bool defined(TavSoundResult result) {
    return result == TavSoundResult::Started || result == TavSoundResult::NoSoundFolder ||
           result == TavSoundResult::Failed;
}

} // namespace

TAV_TEST(returnsAtOnceWithADefinedResult) {
    const std::wstring sound = soundFile();
    {
        Row r("no sound file");
        DeleteFileW(sound.c_str());
        TAV_VERIFY(defined(TavPlayNotificationSound()));
    }
    {
        // A sound far longer than the test may take: waiting for its end would time the test out.
        Row r("a sound of a minute");
        TAV_VERIFY(TavWinTest::makeFolders(sound.substr(0, sound.rfind(L'\\'))));
        TAV_VERIFY(TavWinTest::writeFile(sound, silentWav(60)));
        const TavSoundResult first = TavPlayNotificationSound();
        TAV_VERIFY(first == TavSoundResult::Started || first == TavSoundResult::Failed);
        // A second request while the first one plays replaces it.
        const TavSoundResult second = TavPlayNotificationSound();
        TAV_VERIFY(second == TavSoundResult::Started || second == TavSoundResult::Failed);
    }
}
