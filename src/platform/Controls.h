#pragma once
// Controls that Qt lacks or that behave differently in Qt from what the
// windows need. Each one keeps Qt's API and adds only the difference.

#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QPalette>
#include <QTextCharFormat>
#include <QWidget>
#include <optional>
#include <functional>

class QKeyEvent;

namespace platform {

// The key of a key press as the one-character text that KeyDown handlers
// get: the typed character, or a control code for keys that type none
// (Return 13, Enter 3, Tab 9, Backspace 8, Escape 27, Delete 127, arrows
// left 28, right 29, up 30, down 31). With Ctrl held, the plain letter.
QString KeyText(const QKeyEvent* event);

// Handlers a window attaches to a control. A KeyDown or MouseDown hook that
// returns true consumes the key or click.
using KeyDownHook = std::function<bool(const QString& key)>;
using MouseDownHook = std::function<bool(int x, int y)>;

// A caption or read-out that keeps the colour of its design readable on
// whatever palette the desktop gives it (the controls below do the same).
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
};

// One-line text field with KeyDown, GotFocus and LostFocus.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);
    void SetKeyDownHook(KeyDownHook hook) { m_keyDown = std::move(hook); }

signals:
    void GotFocus();
    void LostFocus();

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    KeyDownHook m_keyDown;
};

// Multi-line text area with KeyDown, MouseDown, focus signals and an
// optional length limit (QTextEdit has none).
class TextArea : public QTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget* parent = nullptr);
    void SetKeyDownHook(KeyDownHook hook) { m_keyDown = std::move(hook); }
    void SetMouseDownHook(MouseDownHook hook) { m_mouseDown = std::move(hook); }

    // 0: no limit. Text beyond the limit is cut off whether typed, pasted
    // or set by code.
    void SetLimitText(int limit);
    int LimitText() const { return m_limit; }

    // True: the selection is not drawn while another control has the
    // focus. False: it stays visible as it is.
    void SetHideSelection(bool hide);
    bool HideSelection() const { return m_hideSelection; }

    // The area's last lines stay in view when it is resized while it shows
    // them (a log or terminal the user reads at its end).
    void SetFollowsEnd(bool follow);

    // Whether the vertical view shows the end of the text.
    bool AtEnd() const;

    // The format of a stretch coloured from `design` (a command's echo):
    // drawn in a colour picked from it for the area's base, now and after
    // every change of the palette, however long the text.
    QTextCharFormat DesignFormat(const QColor& design);

signals:
    void GotFocus();
    void LostFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void enforceLimit();
    void applySelectionLook();
    void overlayDesignStretches();

    KeyDownHook m_keyDown;
    MouseDownHook m_mouseDown;
    int m_limit = 0;
    bool m_trimming = false;
    bool m_hideSelection = false;
    bool m_selectionLookSet = false;
    bool m_applyingLook = false;
    bool m_followsEnd = false;
    bool m_wasAtEnd = true;
    // Stretches of a design (DesignFormat) were written.
    bool m_designStretches = false;
};

// Check box whose third ("mixed") state only code can set: a click goes
// from unchecked or mixed to checked and from checked to unchecked.
// Action is raised for every change of state, by the user or by code.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    enum class State { Unchecked = 0, Checked = 1, Indeterminate = 2 };

    explicit CheckBox(QWidget* parent = nullptr);
    bool Value() const { return checkState() == Qt::Checked; }
    void SetValue(bool value) { setCheckState(value ? Qt::Checked : Qt::Unchecked); }
    State GetState() const;
    void SetState(State state);

signals:
    void Action();

protected:
    void nextCheckState() override;
};

// Radio button grouped by parent: selecting one clears the radio buttons
// with the same parent widget only. Code may set and clear any of them; a
// click selects and never clears; arrow keys never change the selection.
// A radio button alone on its parent is thus an on/off lamp. Action is
// raised whenever the button becomes selected, by the user or by code.
class RadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit RadioButton(QWidget* parent = nullptr);
    bool Value() const { return isChecked(); }
    void SetValue(bool value) { setChecked(value); }

signals:
    void Action();

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* event) override;
    // The buttons of one parent are one stop of the Tab key: Tab comes in
    // on the chosen one and goes on past the group; the arrow keys move
    // the focus among them (Space chooses, as a click does).
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

    bool event(QEvent* event) override;

    void changeEvent(QEvent* event) override;

private:
    void onToggled(bool checked);
    void joinParentsGroup();
    void tabToChosen();
    QList<RadioButton*> groupInFocusOrder() const;
};

// An empty container that draws nothing; it only encloses and groups.
class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr);
};

// A filled rectangle with a bevelled border (top-left and bottom-right
// colours).
class RectangleShape : public QWidget {
    Q_OBJECT
public:
    explicit RectangleShape(QWidget* parent = nullptr);
    QColor fillColor = QColor(Qt::white);
    // Where set, the rectangle is filled from this role of its palette
    // (following the desktop) rather than with fillColor.
    std::optional<QPalette::ColorRole> fillRole;
    // The colour it is filled with now.
    QColor Fill() const;
    QColor topLeftColor = QColor(Qt::black);
    QColor bottomRightColor = QColor(Qt::black);
    int borderWidth = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A filled rectangle with rounded corners and a one-colour border.
class RoundRectangle : public QWidget {
    Q_OBJECT
public:
    explicit RoundRectangle(QWidget* parent = nullptr);
    QColor fillColor = QColor(Qt::white);
    QColor borderColor = QColor(Qt::black);
    int borderWidth = 1;
    int ovalWidth = 1;
    int ovalHeight = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A pair of small arrows that acts on press (not on release, as Qt's
// buttons do) and repeats while the mouse button is held.
class UpDownArrows : public QWidget {
    Q_OBJECT
public:
    explicit UpDownArrows(QWidget* parent = nullptr);

signals:
    void Up();
    void Down();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void fire();

    QTimer m_repeat;
    int m_pressed = 0; // +1 up, -1 down, 0 none
};

// Progress bar that clamps: QProgressBar ignores a value outside its range
// and keeps showing the old one.
class ProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);
    void SetValue(int value);
};

// A spinning wheel that shows work in progress while it is visible.
class BusyWheel : public QWidget {
    Q_OBJECT
public:
    explicit BusyWheel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_spin;
    int m_step = 0;
};

} // namespace platform
