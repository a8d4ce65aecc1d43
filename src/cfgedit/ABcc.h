#pragma once
// The ATU-settings-per-bin pane: how many ATU settings each frequency bin
// of a band may hold (firmware 1.54 and later), embedded on the editor's
// "ATU Settings/Bin" page. Its controls are not built yet: for now it is
// an empty pane of its own size.

#include <QWidget>

class ABcc : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 332;
    static constexpr int kHeight = 332;

    explicit ABcc(QWidget* parent = nullptr);
};
