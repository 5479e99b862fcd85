// The About box (rules in KAboutDialog.h).
#include "app/dialogs/KAboutDialog.h"

#include "document/exec/ReplyStreams.h"

namespace {

// Fills and runs a modal box of fixed texts. The constructor sets what stays the same, which is
// the icon, the product line's larger face and the notice; setTexts supplies the four lines that
// vary. showAboutBox keeps the dialog on the stack, so it lives only until execute returns.
constexpr const char* kNotice =
    "Kelvo V is a computer algebra worksheet program. It is provided without warranty of any "
    "kind; the documentation that came with it states the terms of its use.";

}  // namespace

KAboutDialog::KAboutDialog(Window* parent)
    : ModalDialog(parent, ResId(kResourceId)), frame_(this, ResId(1)), icon_(this, ResId(1)),
      product_(this, ResId(kProductText)), version_(this, ResId(kVersionText)), date_(this, ResId(kDateText)),
      kernel_(this, ResId(kKernelText)), notice_(this, ResId(kNoticeText)), ok_(this, ResId(1)) {
    icon_.setIcon(Icon(ResId(kProgramIcon)));
    product_.setControlFont(productFont());
    notice_.setText(String(kNotice));
}

Font KAboutDialog::productFont() {
    Font font(String("Times New Roman"), Size(0, 22));
    font.setFamily(FAMILY_ROMAN);
    font.setWeight(WEIGHT_BOLD);
    font.setItalic(true);
    return font;
}

void KAboutDialog::setTexts(const std::string& product, const std::string& version, const std::string& date,
                            const std::string& kernel) {
    product_.setText(String(product.c_str()));
    version_.setText(String(version.c_str()));
    date_.setText(String(date.c_str()));
    kernel_.setText(String(kernel.c_str()));
}

void showAboutBox(Window* parent) {
    KAboutDialog dialog(parent);
    // The banner's text pointer can be null, and a std::string must not be built from null, so an
    // empty string stands in and the kernel line stays blank.
    dialog.setTexts(std::string("Kelvo V") + " " + "Release 5", "Version 5.00 ", "Nov 27 1997",
                    kernelBanner().text() ? kernelBanner().text() : "");
    dialog.execute();
}
