#pragma once
// "Reset Configuration to Factory Default": asks for confirmation and, on
// OK, finds the amplifier, sends the erase-configuration command and
// restarts it. Cancel, Escape and the close box send nothing; Return
// presses nothing, and the focus goes to Cancel whenever the window is
// activated.

#include "config/ToolWindow.h"

#include <QPushButton>

class QLabel;

namespace SaveRestoreConfig {

class ResetConfig : public ToolWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 422;
    static constexpr int kHeight = 202;

    static ResetConfig& Instance(QWidget* mainWindow) { return ToolInstance<ResetConfig>::Get(mainWindow); }
    static ResetConfig* Current() { return ToolInstance<ResetConfig>::Current(); }

    explicit ResetConfig(QWidget* mainWindow);

    QLabel* Label1() const;
    QPushButton* OKButton() const;
    QPushButton* CancelButton() const;

    void Open() override;

public slots:
    void OKButton_Action(QPushButton* button);
    void CancelButton_Action(QPushButton* button);
    void Event_Activate();
    void Event_Open();

protected:
    bool event(QEvent* event) override;
};

} // namespace SaveRestoreConfig
