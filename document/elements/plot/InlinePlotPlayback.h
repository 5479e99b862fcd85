#pragma once
// InlinePlotPlayback: the playback of an inline plot's animation (InlinePlotElement.h): the
// timer, the direction, the cycle mode, the delay and the frame rate, and what the animation
// pop-up and the tool box's buttons show of them.
//
// Stopped at the first frame after every build --play--> playing (the timer shows the next frame
// every delay ms while the element is on screen; the element suspends the timer while it paints,
// resizes, copies or runs a command) --stop, or the end of a single cycle--> stopped at the frame
// shown.  Continuous cycles wrap at either end.  Only built frames are played.
//
// The playback reaches the element's frames and image through Frames alone.

#include <array>
#include <ctime>
#include <memory>

#include "document/tree/CommandId.h"

class ElementWindow;
class Menu;
class Timer;

class InlinePlotPlayback {
public:
    // The frames played and the image that shows them, as the element holding them answers.
    class Frames {
    public:
        // The worksheet window the element is in (its bars, its plot menus), or null.
        virtual ElementWindow* window() = 0;
        // The element is sized and within the window's visible part.
        virtual bool onScreen() = 0;
        virtual int dimension() const = 0;
        // The frame shown (-1 without frames), the frames built, the plot's frames.
        virtual int currentIndex() const = 0;
        virtual int builtFrames() const = 0;
        virtual int frameCount() const = 0;
        virtual bool hasFramePicture(int index) const = 0;
        virtual bool perFramePictures() const = 0;
        // The frame of the index becomes the one shown; nothing is drawn.
        virtual void setCurrent(int index) = 0;
        // The frame of the index becomes the one shown: copied into the image from its picture
        // when it has one and the playback is stopped, else only its scaling set.
        virtual void stepTo(int index, bool playing) = 0;
        // The image shows the current frame (when the element has a drawing area) and the view
        // is told.
        virtual void showCurrent() = 0;
        // Later repaints show the current frame (an image made already is drawn again).
        virtual void keepCurrent() = 0;
        // A 3-D plot showing its view box while turned goes back to being rebuilt.
        virtual void leaveBoxPreview() = 0;
        virtual void showStatus(const char* text) = 0;

    protected:
        ~Frames() = default;
    };

    explicit InlinePlotPlayback(Frames& frames);
    ~InlinePlotPlayback();
    InlinePlotPlayback(const InlinePlotPlayback&) = delete;
    InlinePlotPlayback& operator=(const InlinePlotPlayback&) = delete;

    // The timer of an animation, ticking every delay ms once started.
    void makeTimer();
    bool hasTimer() const { return timer_ != nullptr; }
    // The state of another element's playback, stopped.
    void copyFrom(const InlinePlotPlayback& other);
    // A build: the timer stopped, the state flags cleared.
    void reset();

    // The state flags (0x08 playing, 0x01 continuous cycles).
    int animationFlags() const { return animationFlags_; }
    void setAnimationFlags(int flags) { animationFlags_ = flags; }
    bool isPlaying() const;
    bool isContinuous() const;
    int direction() const { return direction_; }   // 0 forward, 1 backward
    int delay() const { return delay_; }
    void setDelay(int ms);
    bool timerRunning() const;
    bool timerSuspended() const { return timerSuspended_; }
    void suspendTimer();
    void resumeTimer();

    // Moves one frame in the current direction ("No more frames." at the end: false).
    bool stepFrame();
    // Makes the image show the current frame, puts it on the view and counts the frame rate.
    void showFrame();
    // stepFrame and showFrame (Next).
    void nextFrame();
    void play();
    void stop();
    // The timer's work: the next frame of the playback.
    void timerTick();
    void animateFaster();
    void animateSlower();
    // The animation commands 19510-19620; false for other ids.
    bool runAnimationCommand(int id);
    // The animation pop-up of the current menu bar shows the state; disabled for one frame.
    void showAnimationMenu();
    // The same texts in a context menu.
    void showInMenu(Menu* menu) const;
    // The frame-rate clock of this playback (seconds; std::time unless a test sets one).
    using Clock = std::time_t (*)();
    void setClock(Clock clock);

private:
    // The animation pop-up's item and help texts, and the tool box's buttons of a toggle.
    struct AnimationText {
        int id;
        const char* text;
        const char* help;
    };
    using AnimationTexts = std::array<AnimationText, 3>;
    // The animation pop-up's texts of playback, direction and cycle mode for the state in hand.
    AnimationTexts animationTexts() const;
    void showToggle(CommandId item, const char* text, const char* help, CommandId pressed, CommandId released);
    // The Animation popup of the plot's menu bar.
    CommandId animationMenu() const;
    void showPlayState(bool playing);
    void showDirection(int direction);
    void showCycle(bool continuous);
    int lastFrameWithPicture() const;
    bool elementVisible();
    void stopAtEnd();
    // The delay less (-1) or more (1) a fifth of it, held to 55..65535 ms.
    void changeSpeed(int sign);

    Frames& frames_;
    std::unique_ptr<Timer> timer_;
    bool timerSuspended_ = true;
    int frameRateCount_ = 0;
    std::time_t frameRateStart_ = 0;
    Clock clock_;
    int animationFlags_ = 0;
    int direction_ = 0;
    int delay_ = 100;
};
