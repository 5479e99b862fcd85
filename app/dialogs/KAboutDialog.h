#pragma once
// KAboutDialog: the program's About box, built from dialog resource 8008 "About Kelvo V"
// (wkelvo.res): the group box 1 round the product line (fixed text 1, in a larger face of the
// program's), the program icon (fixed icon 1, image 1000), the version line (text 3), the build
// date (text 4), the text the kernel last sent on its LOGO stream (text 5), the legal notice
// (text 2) and OK 1.
//
// The About command fills the texts through setTexts, runs the dialog and destroys it.

#include <string>

#include "platform/gui/Dialog.h"
#include "platform/gui/Dialog_controls.h"

class Window;

class KAboutDialog : public ModalDialog {
public:
    static constexpr int kResourceId = 8008;
    static constexpr int kProgramIcon = 1000;
    // The four texts the caller fills.
    enum TextId : int { kProductText = 1, kNoticeText = 2, kVersionText = 3, kDateText = 4, kKernelText = 5 };

    explicit KAboutDialog(Window* parent);

    // The product line, version line, build date and kernel text.
    void setTexts(const std::string& product, const std::string& version, const std::string& date,
                  const std::string& kernel);
    // The face the product line is shown in (a bold serif, larger than the dialog's).
    static Font productFont();

private:
    GroupBox frame_;
    FixedIcon icon_;
    FixedText product_;
    FixedText version_;
    FixedText date_;
    FixedText kernel_;
    FixedText notice_;
    OKButton ok_;
};

// The About command: the box with the product, version, date and the kernel's last LOGO text.
void showAboutBox(Window* parent);
