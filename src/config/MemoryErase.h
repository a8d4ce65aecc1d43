#pragma once
// "Antenna Tuner Memory Erase": erases the tuner's memories of one band or
// of all bands for antenna 1 or 2, one command per click. The command
// carries the version query "^rv;" so that the amplifier's answer to it
// shows that the erase was taken.

#include "config/ToolWindow.h"

#include "platform/Controls.h"

#include <QPushButton>

class QGroupBox;
class QLabel;

namespace SaveRestoreConfig {

inline constexpr int kAllBandsIndex = 11;

// "^em" + band field ("00".."10", "AB" for all bands) + antenna digit +
// ";^rv;".
QString MemoryEraseCommand(bool allBands, int band, int antenna);

class MemoryErase : public ToolWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 390;
    static constexpr int kHeight = 400;

    static MemoryErase& Instance(QWidget* mainWindow) { return ToolInstance<MemoryErase>::Get(mainWindow); }
    static MemoryErase* Current() { return ToolInstance<MemoryErase>::Current(); }

    explicit MemoryErase(QWidget* mainWindow);

    QGroupBox* BandMemoryEraseGroup() const;
    platform::RadioButton* MemoriesBandButton(int index) const;
    QGroupBox* EraseMemoriesGroup() const;
    QPushButton* EraseAntenna1Button() const;
    QPushButton* EraseAntenna2Button() const;
    QLabel* Label1() const;
    QPushButton* CloseButton() const;

    void Open() override;

    qint64 currentMemoriesBand = 0;

public slots:
    void MemoriesBandButton_Action(platform::RadioButton* button);
    void EraseAntenna1Button_Action(QPushButton* button);
    void EraseAntenna2Button_Action(QPushButton* button);
    void CloseButton_Action(QPushButton* button);
    void Event_Open();

private:
    void Erase(int antenna);
};

} // namespace SaveRestoreConfig
