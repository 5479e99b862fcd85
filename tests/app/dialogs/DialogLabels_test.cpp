// Every dialog of the program's resources, built as the program builds it at the default font:
// each label, check box, radio button, group box title and push button shows its text whole
// within the room its resource gives it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <string>
#include <vector>

#include "app/program_resources.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Resource.h"

namespace {

// Resource ids are 16-bit.
constexpr int kLastResourceId = 0xFFFF;
// Room a push button's text needs beyond its own width: the frame and a little padding.
constexpr int kButtonPadding = 8;

// The controls of the dialog whose text does not fit, as "class:id "text" needs N, has M".
std::vector<std::string> clippedTexts(QWidget* dialog) {
    std::vector<std::string> out;
    auto report = [&](QWidget* w, const QString& text, int needs, int has) {
        out.push_back(w->objectName().toStdString() + " \"" + text.toStdString() + "\" needs " + std::to_string(needs) +
                      ", has " + std::to_string(has));
    };
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty()) continue;   // the parts of a control (a list's viewport)
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty()) continue;
            if (label->wordWrap()) {
                const int needs = label->heightForWidth(label->width());
                if (needs > label->height()) report(w, label->text(), needs, label->height());
            } else if (label->sizeHint().width() > label->width()) {
                report(w, label->text(), label->sizeHint().width(), label->width());
            }
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* box = static_cast<QAbstractButton*>(w);
            if (box->sizeHint().width() > box->width()) report(w, box->text(), box->sizeHint().width(), box->width());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            QString shown = button->text();
            shown.remove('&');
            const int needs = button->fontMetrics().horizontalAdvance(shown) + kButtonPadding;
            if (needs > button->width()) report(w, button->text(), needs, button->width());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            if (group->minimumSizeHint().width() > group->width())
                report(w, group->title(), group->minimumSizeHint().width(), group->width());
        }
    }
    return out;
}

TEST(DialogLabels, EveryDialogShowsItsTextsWholeAtTheDefaultFont) {
    gui::ensureApplication();
    ASSERT_TRUE(loadProgramResources());
    int dialogs = 0;
    for (int id = 1; id <= kLastResourceId; ++id) {
        if (!gui::findDialog(id)) continue;
        ++dialogs;
        ModalDialog dialog(nullptr, ResId(id));
        QWidget* peer = dialog.peer();
        ASSERT_NE(peer, nullptr) << id;
        EXPECT_EQ(clippedTexts(peer), std::vector<std::string>{}) << "dialog " << id;
    }
    EXPECT_GT(dialogs, 0) << "the resources hold dialogs";
}

}  // namespace
