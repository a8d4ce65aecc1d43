#pragma once
// The read-only viewer of an RTF document from the help folder: the
// licence agreement. Opening reads the document (the busy wheel turns
// meanwhile); a missing or unreadable file is reported once and the
// viewer closes again.

#include "dialogs/DialogWindow.h"

#include "platform/Controls.h"

#include <QPushButton>

namespace dialogs {

class LicenseView : public DialogWindow {
    Q_OBJECT
public:
    LicenseView();

    static LicenseView& Instance() { return SharedInstance<LicenseView>::Get(); }
    static LicenseView* Current() { return SharedInstance<LicenseView>::Current(); }

    void Open() override;

    platform::TextArea* TextArea1() const;
    platform::BusyWheel* ProgressWheel1() const;
    QPushButton* PushButton1() const;

    Q_INVOKABLE void PushButton1_Action(QPushButton* button);

private:
    void Event_Open();
};

} // namespace dialogs
