#pragma once
// "Fault Table (Newest Entry at Top)": the amplifier's fault log as text,
// read 100 ms after the window opens, with a busy wheel while the read
// runs. The text can be selected and copied (Ctrl-A, Ctrl-C and a context
// menu). Close, Escape and the close box close the window at once, or,
// while a read runs, as soon as the exchange under way has ended: the
// reader never goes on working for a closed window.

#include "config/ToolWindow.h"
#include "faultlog/FaultLogReader.h"
#include "platform/Controls.h"

#include <QPushButton>
#include <QTimer>
#include <memory>

namespace faultlog {

class FaultTableWindow : public SaveRestoreConfig::ToolWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 385;

    static FaultTableWindow& Instance(QWidget* mainWindow)
    {
        return SaveRestoreConfig::ToolInstance<FaultTableWindow>::Get(mainWindow);
    }
    static FaultTableWindow* Current() { return SaveRestoreConfig::ToolInstance<FaultTableWindow>::Current(); }

    explicit FaultTableWindow(QWidget* mainWindow);

    QPushButton* PushButton1() const;
    QWidget* ProgressWheel1() const;
    QTimer* Timer1() const { return m_timer; }
    platform::TextArea* TextArea1() const;

    void Open() override;

    // The reader's state, for a look from outside.
    const FaultLogReader& Reader() const { return *m_reader; }
    bool m_loadingFaultEntries = false;
    bool m_CloseRequest = false;

public slots:
    void PushButton1_Action(QPushButton* button);
    void Timer1_Action();
    bool TextArea1_MouseDown(platform::TextArea* area, int x, int y);
    bool TextArea1_KeyDown(platform::TextArea* area, const QString& key);
    void Event_Open();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void AddLine(quint16 slot, const aFaultEntry& entry);

    QTimer* m_timer;
    // Shared so that a walk in progress keeps its reader even if the window
    // went away under it.
    std::shared_ptr<FaultLogReader> m_reader;
};

} // namespace faultlog
