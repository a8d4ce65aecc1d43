#pragma once
// The function-key pane: PF1's and PF2's command lists (firmware 1.53 and
// later), embedded on the editor's "PF Keys" page. Its controls are not
// built yet: for now it is an empty pane of its own size.

#include <QWidget>

class PFcc : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 304;
    static constexpr int kHeight = 197;

    explicit PFcc(QWidget* parent = nullptr);
};
