#pragma once
// The new-firmware notice: one line of news, "View Release Notes" (the
// release notes from the local firmware folder, in the desktop's document
// opener) and "Close". Modal; it takes nothing from its opener and gives
// nothing back.

#include "dialogs/DialogWindow.h"

#include <QLabel>
#include <QPushButton>

namespace dialogs {

class MessageWindow : public DialogWindow {
    Q_OBJECT
public:
    MessageWindow();

    static MessageWindow& Instance() { return SharedInstance<MessageWindow>::Get(); }
    static MessageWindow* Current() { return SharedInstance<MessageWindow>::Current(); }

    // Shows the notice through the prompt interface and returns when it
    // has closed; the notice has then ended and may be deleted, so the
    // caller keeps no reference to it.
    void ShowModal();

    QLabel* StaticText1() const;
    QPushButton* PushButton1() const;
    QPushButton* PushButton2() const;

    Q_INVOKABLE void PushButton1_Action(QPushButton* button);
    Q_INVOKABLE void PushButton2_Action(QPushButton* button);
};

// The release notes file in the firmware folder.
inline constexpr const char* kReleaseNotesName = "vla2200fwnotes.rtf";

// Hands the release notes in `firmwareFolder` to the desktop's document
// opener, the path as an argument of its own (no command line is built).
// A missing file, or one the opener refuses, is reported in a modal
// message. Returns true when the opener took the file.
bool OpenReleaseNotes(const QString& firmwareFolder);

} // namespace dialogs
