// The program's entry: start-up, the show loop until Esc, shut-down.
#include "show/show.h"

#include "particles/greeting.h"
#include "particles/launchers.h"
#include "particles/pool.h"
#include "particles/renderer.h"
#include "platform/display.h"
#include "show/ending.h"
#include "show/title.h"
#include "sound/sound.h"

namespace {

constexpr char GREETING_LINE[] = "Wish you a very Happy New Year 2009";
constexpr char ESC_HINT[] = "ESC -> END";
constexpr uint32_t SHADOW_COLOUR = 0x808080u;
constexpr uint32_t TEXT_COLOUR = 0xFFFF00u;
constexpr char NO_MMX_MESSAGE[] = "Error: only MMX-CPU and true Color!";
constexpr char NO_SOUND_MESSAGE[] = "Error: no Sound available!";
constexpr int32_t SOUND_CHANNELS = 2;
constexpr int32_t SOUND_RATE = 11025;   // samples per second
constexpr int32_t SOUND_BITS = 8;

// Slot, file and the number of slots it fills: a sample sounds as often at once as it has slots.
struct SampleLoad {
    int32_t slot;
    const char* file;
    int32_t count;
};
constexpr SampleLoad SAMPLES[] = {
    {0, "0c.wav", 1}, {1, "0a.wav", 1}, {2, "0b.wav", 1}, {3, "0d.wav", 2}, {5, "0e.wav", 3},
};
constexpr int32_t LAUNCH_THRESHOLD = 150;   // free slots needed before a launch
constexpr double ROUND_BELOW = 1.9;
constexpr double CONE_ABOVE = 2.2;
constexpr char ESC[] = "\x1b";

// Each grey shadow lies one pixel right of and below its yellow text and is drawn first.
void DrawBottomLine() {
    const ScreenMetrics& screen = Screen();
    const float top = static_cast<float>(screen.height - 16);
    const float hintLeft = static_cast<float>(screen.width - 100);
    DrawTextAt(SCREEN, 11, top + 1, GREETING_LINE, SHADOW_COLOUR);
    DrawTextAt(SCREEN, 10, top, GREETING_LINE, TEXT_COLOUR);
    DrawTextAt(SCREEN, hintLeft + 1, top + 1, ESC_HINT, SHADOW_COLOUR);
    DrawTextAt(SCREEN, hintLeft, top, ESC_HINT, TEXT_COLOUR);
}

void Refuse(const char* message) {
    PrintLine(message);
    WaitKey();
    EndProgram(0);
}

void ShutDownSoundOnClose() { SoundShutdown(); }

// A failed SoundInit has shown its box already. A sample that cannot be loaded leaves its slots
// empty and the show runs without it.
void StartSound() {
    WindowHandle window = FindDisplayWindow(SHOW_TITLE);
    SoundSetFormat(SOUND_CHANNELS, SOUND_RATE, SOUND_BITS);
    if (SoundInit(window) != 0) Refuse(NO_SOUND_MESSAGE);
    SetWindowCloseHandler(ShutDownSoundOnClose);
    for (const SampleLoad& sample : SAMPLES) SoundLoad(sample.slot, sample.file, sample.count);
}

void StartUp() {
    if (!OpenDisplay()) EndProgram(1);
    SetDisplayTitle(SHOW_TITLE);
    ReadScreenMetrics();
    ShowTitleFire();
    DrawBottomLine();
    if (!CpuHasMmx() || Screen().depth < 32) Refuse(NO_MMX_MESSAGE);
    StartSound();
    SeedRandom(SHOW_SEED);
}

}  // namespace

// The time stamp is taken after the update and the launch, so dt spans the rendering, the sleep
// and the key poll of the pass before.
bool ShowLoopPass(double& stamp) {
    const float dt = static_cast<float>(ClockSeconds() - stamp);
    LaunchIfRoom(UpdateParticles(dt));
    stamp = ClockSeconds();
    RenderFrame();
    SleepMs(1);
    return PollKey() != ESC;
}

void LaunchIfRoom(int32_t freeSlots) {
    if (freeSlots <= LAUNCH_THRESHOLD) return;
    // A 32-bit float never equals 1.9 or 2.2 exactly, so exactly one of the three starts.
    const float r = static_cast<float>(3 * RandomUnit());
    if (r < ROUND_BELOW) LaunchRoundBurst();
    if (r > ROUND_BELOW && r < CONE_ABOVE) LaunchRingBurst();
    if (r > CONE_ABOVE) LaunchConeBurst();
}

void RunShow() {
    StartUp();
    double stamp = ClockSeconds();
    BuildGreetingParticles();   // its time counts into the first dt
    while (ShowLoopPass(stamp)) {
    }
    SoundShutdown();   // the ending is silent
    ShowEnding();
    EndProgram(0);
}
