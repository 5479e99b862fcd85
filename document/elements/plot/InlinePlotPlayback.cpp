// The playback of an inline plot's animation (InlinePlotPlayback.h).
#include "document/elements/plot/InlinePlotPlayback.h"

#include <algorithm>
#include <cstdio>

#include "document/elements/plot/InlinePlotElement.h"
#include "document/elements/plot/PlotControls.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"

namespace {
// The default clock. It normally counts whole seconds, which is why showFrame measures over
// several frames.
std::time_t wallClock() { return std::time(nullptr); }
}  // namespace

// No timer exists until makeTimer is called. Until then play() does nothing, and the other methods
// test for the missing timer.
InlinePlotPlayback::InlinePlotPlayback(Frames& frames) : frames_(frames), clock_(wallClock) {}

InlinePlotPlayback::~InlinePlotPlayback() {
    // No tick may reach a destroyed element.
    if (timer_) timer_->stop();
}

// An empty clock brings back the default, so showFrame can call it without a test.
void InlinePlotPlayback::setClock(Clock clock) { clock_ = clock ? clock : wallClock; }

// Takes over the current delay but does not start the timer; play() does. The handler holds a
// pointer to this object, so the timer must not tick after the object is gone.
void InlinePlotPlayback::makeTimer() {
    timer_ = std::make_unique<Timer>();
    timer_->setTimeout(static_cast<unsigned>(delay_));
    timer_->setTimeoutHdl(Link([this](void*) -> long {
        timerTick();
        return 0;
    }));
}

// The playing bit is dropped, so a copy does not count as playing while its timer stands still.
// The cycle mode, direction and delay carry over, the delay through setDelay so that an existing
// timer gets it too.
void InlinePlotPlayback::copyFrom(const InlinePlotPlayback& other) {
    animationFlags_ = other.animationFlags_ & ~InlinePlotElement::kPlayingBit;
    direction_ = other.direction_;
    setDelay(other.delay_);
}

// Clears playing and continuous mode together. Direction and delay keep their values.
void InlinePlotPlayback::reset() {
    if (timer_) timer_->stop();
    timerSuspended_ = true;
    animationFlags_ = 0;
}

bool InlinePlotPlayback::isPlaying() const { return (animationFlags_ & InlinePlotElement::kPlayingBit) != 0; }
bool InlinePlotPlayback::isContinuous() const { return (animationFlags_ & InlinePlotElement::kContinuousBit) != 0; }

// Searches back from the last built frame. With 8 built frames and pictures in 0 to 4 it answers
// 4. It also answers 0 when no later frame has a picture, without testing frame 0.
int InlinePlotPlayback::lastFrameWithPicture() const {
    for (int i = frames_.builtFrames() - 1; i > 0; --i)
        if (frames_.hasFramePicture(i)) return i;
    return 0;
}

bool InlinePlotPlayback::timerRunning() const { return timer_ && timer_->isActive(); }

void InlinePlotPlayback::setDelay(int ms) {
    delay_ = ms;
    // A negative delay would turn into a huge number as unsigned, so the timer gets at least 0.
    if (timer_) timer_->setTimeout(static_cast<unsigned>(std::max(ms, 0)));
}

// Stops the ticks but leaves the playing bit set, which is how resumeTimer knows that playback
// should go on. After stop() the bit is clear and a resume does nothing.
void InlinePlotPlayback::suspendTimer() {
    if (!isPlaying() || !timerRunning()) return;
    timer_->stop();
    timerSuspended_ = true;
}

void InlinePlotPlayback::resumeTimer() {
    if (!isPlaying() || !timer_ || timerRunning()) return;
    timer_->start();
    timerSuspended_ = false;
}

bool InlinePlotPlayback::elementVisible() { return frames_.onScreen(); }

// Shows the current frame and counts it for the frame rate. The first call notes the time, the
// next four only count, and the sixth reports the five frames since the start and begins a new
// measurement.
void InlinePlotPlayback::showFrame() {
    const int index = frames_.currentIndex();
    if (index < 0) return;
    frames_.showCurrent();
    // The frame rate, measured over at least five frames.
    if (frameRateCount_ == 0) {
        frameRateStart_ = clock_();
        frameRateCount_ = 1;
        return;
    }
    const int previous = frameRateCount_++;
    if (previous < 5) return;
    // At least one second, because five frames within the same clock second would otherwise divide
    // by zero. Five frames in 2 seconds give 2.5. The status shows the rate set by the delay
    // first, then this one: a delay of 100 gives "10/2.5".
    const double elapsed = std::max(1.0, std::difftime(clock_(), frameRateStart_));
    if (elementVisible()) {
        char text[80];
        std::snprintf(text, sizeof text, "Frame Rate: %.2g/%.2g fps", 1000.0 / delay_, previous / elapsed);
        frames_.showStatus(text);
    }
    frameRateCount_ = 0;
}

namespace {
void showNoMoreFrames(InlinePlotPlayback::Frames& frames) {
    frames.showStatus("No more frames.");
    frames.showStatus(nullptr);
}
}  // namespace

// Moves one frame in the current direction without wrapping round; play() and timerTick handle the
// wrap. False means the frame did not change, because there is no current frame or the end was
// reached.
bool InlinePlotPlayback::stepFrame() {
    const int index = frames_.currentIndex();
    if (index < 0) return false;
    // Only built frames are played (an interrupted 3-D build has fewer than the plot).
    const int next = direction_ == 0 ? index + 1 : index - 1;
    // With 8 built frames, forward from 7 gives 8 and backward from 0 gives -1; both are refused.
    if (next < 0 || next >= frames_.builtFrames()) {
        showNoMoreFrames(frames_);
        return false;
    }
    frames_.stepTo(next, isPlaying());
    return true;
}

void InlinePlotPlayback::nextFrame() {
    if (stepFrame()) showFrame();
}

// Needs a current frame and a timer. When the position is already at the end of its direction,
// playback begins at the opposite end: forward from the last frame starts at 0, backward from 0
// starts at the last.
void InlinePlotPlayback::play() {
    const int index = frames_.currentIndex();
    if (index < 0 || !timer_) return;
    const int last = frames_.perFramePictures() ? lastFrameWithPicture() : frames_.builtFrames() - 1;
    if (direction_ == 1 && index == 0) frames_.setCurrent(std::max(last, 0));
    else if (direction_ == 0 && index >= last) frames_.setCurrent(0);
    timer_->start();
    timerSuspended_ = false;
    animationFlags_ |= InlinePlotElement::kPlayingBit;
    // Shows the first frame at once instead of after one delay.
    showFrame();
}

void InlinePlotPlayback::stop() {
    if (timer_) timer_->stop();
    timerSuspended_ = true;
    animationFlags_ &= ~InlinePlotElement::kPlayingBit;
    // Later repaints show the frame where playback stopped.
    if (frames_.currentIndex() >= 0) frames_.keepCurrent();
}

// Used by timerTick when a single cycle is over. Unlike stop(), it resets the menu and buttons
// itself and does not call keepCurrent.
void InlinePlotPlayback::stopAtEnd() {
    showPlayState(false);
    if (timer_) timer_->stop();
    timerSuspended_ = true;
    animationFlags_ &= ~InlinePlotElement::kPlayingBit;
}

// One step of playback. The timer is stopped first and started again at the end, so the next delay
// begins after the drawing and ticks cannot overlap a slow frame. While the element is off screen
// the frame stays where it is, but the timer keeps going.
void InlinePlotPlayback::timerTick() {
    if (!isPlaying() || !timer_) return;
    timer_->stop();
    if (elementVisible()) {
        const int index = frames_.currentIndex();
        const int last = frames_.perFramePictures() ? lastFrameWithPicture() : frames_.builtFrames() - 1;
        if (index < 0) return;
        // At the end of the direction a single cycle stops without restarting the timer, while
        // continuous mode jumps to the other end.
        if (direction_ == 1 && index == 0) {
            if (!isContinuous()) return stopAtEnd();
            frames_.setCurrent(std::max(last, 0));
        } else if (direction_ == 0 && index >= last) {
            if (!isContinuous()) return stopAtEnd();
            frames_.setCurrent(0);
        } else {
            stepFrame();
        }
        showFrame();
    }
    // The playing state is tested again, so a stop during the drawing keeps the timer off.
    if (isPlaying() && !timerSuspended_) timer_->start();
}

void InlinePlotPlayback::animateFaster() { changeSpeed(-1); }
void InlinePlotPlayback::animateSlower() { changeSpeed(1); }

void InlinePlotPlayback::changeSpeed(int sign) {
    // A fifth of the delay, but at least 1, so small delays still change: 100 becomes 80 or 120,
    // and 3 becomes 2 or 4, within the limits below. Faster and then slower need not return to the
    // start: 100, 80, 96.
    const int step = delay_ > 0 ? std::max(1, delay_ / 5) : 0;
    setDelay(std::clamp(delay_ + sign * step, InlinePlotElement::kMinDelay, InlinePlotElement::kMaxDelay));
    // While playing, showFrame reports the rate instead. A delay of 80 reads as 12.5 fps.
    if (!isPlaying()) {
        char text[64];
        std::snprintf(text, sizeof text, "Frame rate set to %.4g fps", 1000.0 / delay_);
        frames_.showStatus(text);
    }
}

CommandId InlinePlotPlayback::animationMenu() const {
    return frames_.dimension() == 3 ? CommandId::PlotAnimationMenu3D : CommandId::PlotAnimationMenu2D;
}

// The menu item names what choosing it will do, while the pressed button shows the present state.
// During playback the item reads "S~top" and the play button is pressed.
void InlinePlotPlayback::showToggle(CommandId item, const char* text, const char* help, CommandId pressed,
                                    CommandId released) {
    auto* window = plotControlsOf(frames_.window());
    if (!window) return;
    window->setPlotMenuItem(itemOf(animationMenu()), itemOf(item), text, help);
    // The button of the new state pressed and disabled, the other released and enabled.
    window->setPlotToolButton(itemOf(pressed), true, false);
    window->setPlotToolButton(itemOf(released), false, true);
}

void InlinePlotPlayback::showPlayState(bool playing) {
    showToggle(CommandId::AnimationPlayStop, playing ? "S~top" : "P~lay", playing ? "Stop the animation." : "Play the animation.",
               playing ? CommandId::AnimationPlay : CommandId::AnimationStop, playing ? CommandId::AnimationStop : CommandId::AnimationPlay);
}

void InlinePlotPlayback::showDirection(int direction) {
    // Direction 0 is forward, 1 backward. The item offers the opposite one.
    const bool forward = direction == 0;
    showToggle(CommandId::AnimationDirection, forward ? "~Backward" : "~Forward",
               forward ? "Set animation-direction to be backward." : "Set animation-direction to be forward.",
               forward ? CommandId::AnimationForward : CommandId::AnimationBackward, forward ? CommandId::AnimationBackward : CommandId::AnimationForward);
}

void InlinePlotPlayback::showCycle(bool continuous) {
    showToggle(CommandId::AnimationCycle, continuous ? "Single ~cycle" : "~Continuous",
               continuous ? "Set the animation to run in single-cycle mode."
                          : "Set the animation to run in continuous-cycle mode.",
               continuous ? CommandId::AnimationContinuous : CommandId::AnimationSingle, continuous ? CommandId::AnimationSingle : CommandId::AnimationContinuous);
}

// True means that the id belongs to the animation, even when nothing happened, as for the
// next-frame command during playback.
bool InlinePlotPlayback::runAnimationCommand(int id) {
    switch (commandOfItem(id)) {
    case CommandId::AnimationPlay:
    case CommandId::AnimationStop:
    case CommandId::AnimationPlayStop:
        // Play, stop and the combined item all flip the present state, whichever was chosen.
        // showToggle disables the button of the current state, so the enabled one is the one that
        // changes it.
        if (isPlaying()) {
            showPlayState(false);
            stop();
        } else {
            frames_.leaveBoxPreview();
            showPlayState(true);
            play();
        }
        return true;
    case CommandId::AnimationNext:
        if (!isPlaying()) {
            frames_.leaveBoxPreview();
            nextFrame();
        }
        return true;
    case CommandId::AnimationForward:
    case CommandId::AnimationBackward:
    case CommandId::AnimationDirection:
        direction_ = direction_ == 0 ? 1 : 0;
        showDirection(direction_);
        return true;
    case CommandId::AnimationFaster: animateFaster(); return true;
    case CommandId::AnimationSlower: animateSlower(); return true;
    case CommandId::AnimationSingle:
    case CommandId::AnimationContinuous:
    case CommandId::AnimationCycle:
        // Exclusive or flips only the continuous bit and leaves the playing bit alone, so the mode
        // can change during playback.
        animationFlags_ ^= InlinePlotElement::kContinuousBit;
        showCycle(isContinuous());
        return true;
    default: return false;
    }
}

// Builds the texts from the state at the time of the call, for both the window's plot menu and a
// context menu.
InlinePlotPlayback::AnimationTexts InlinePlotPlayback::animationTexts() const {
    const bool playing = isPlaying(), backward = direction_ == 1, continuous = isContinuous();
    return {{{itemOf(CommandId::AnimationPlayStop), playing ? "S~top" : "P~lay", playing ? "Stop the animation." : "Play the animation."},
             {itemOf(CommandId::AnimationDirection), backward ? "~Forward" : "~Backward",
              backward ? "Set animation-direction to be forward." : "Set animation-direction to be backward."},
             {itemOf(CommandId::AnimationCycle), continuous ? "~Single ~cycle" : "~Continuous",
              continuous ? "Set animation to run in single-cycle mode."
                         : "Set animation to run in continuous-cycle mode."}}};
}

void InlinePlotPlayback::showAnimationMenu() {
    auto* window = plotControlsOf(frames_.window());
    if (!window) return;
    const int menu = itemOf(animationMenu());
    for (const AnimationText& t : animationTexts()) window->setPlotMenuItem(menu, t.id, t.text, t.help);
    window->enablePlotMenuItem(menu, frames_.frameCount() > 1);
}


// The menu must not be null; prepareMenu tests it before calling.
void InlinePlotPlayback::showInMenu(Menu* menu) const {
    for (const AnimationText& t : animationTexts()) {
        menu->setItemText(static_cast<std::uint16_t>(t.id), String(t.text));
        menu->setHelpText(static_cast<std::uint16_t>(t.id), String(t.help));
    }
}
