#pragma once
// Every modal interaction with the user (message box, question, file
// choosers, beep, opening a URL or a document) goes through this one
// interface, so that tests can script the answers and never block on a
// real dialog. Non-modal windows are real windows and are not routed here.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDialog;
class QFileDialog;
class QMenu;
class QPoint;
class QWidget;

namespace platform {

// Widens a file chooser and fits its name column to the longest name
// listed, so that long file names are shown whole. Does nothing to a
// chooser the system draws itself.
void FitFileNames(QFileDialog& dialog);

class Prompts {
public:
    virtual ~Prompts() = default;

    // Modal message box with one OK button.
    virtual void Message(const QString& text, const QString& explanation = {}, QWidget* parent = nullptr) = 0;
    // The same with the caution icon, for an error report.
    virtual void Caution(const QString& text, const QString& explanation = {}, QWidget* parent = nullptr) = 0;

    // Modal question. Returns the index into `buttons` of the button chosen;
    // `cancelIndex` is what Escape or closing the box gives (-1: none).
    virtual int Ask(const QString& text, const QString& explanation, const QStringList& buttons,
                    int defaultIndex, int cancelIndex, QWidget* parent = nullptr) = 0;

    // File choosers; an empty result means the user cancelled.
    virtual QString ChooseOpenFile(const QString& title, const QString& folder, const QString& filter,
                                   QWidget* parent = nullptr) = 0;
    virtual QString ChooseSaveFile(const QString& title, const QString& folder, const QString& suggestedName,
                                   const QString& filter, QWidget* parent = nullptr) = 0;
    // `folder` is where the chooser starts; `acceptLabel` captions its
    // accept button ("" keeps the system's).
    virtual QString ChooseFolder(const QString& title, const QString& folder, QWidget* parent = nullptr,
                                 const QString& acceptLabel = {}) = 0;

    virtual void Beep() = 0;

    // The system browser for URLs, the system's document opener for files.
    virtual bool OpenUrl(const QUrl& url) = 0;
    virtual bool OpenDocument(const QString& path) = 0;

    // One of the program's own windows shown modally; returns when it has
    // closed, with its result code (QDialog::exec).
    virtual int RunModal(QDialog& dialog) = 0;

    // A pop-up menu at `globalPos`, waiting for the user's choice; returns
    // the item chosen, nullptr when the menu was dismissed.
    virtual QAction* PopUpMenu(QMenu& menu, const QPoint& globalPos) = 0;

    // The program is ending, asked from outside (a signal, the desktop
    // session's end): nothing may wait for the user any more. Every prompt
    // standing is closed as its close box closes it (a question gives its
    // cancel answer, else its default; a chooser nothing), and from now on
    // every prompt gives that answer at once, showing nothing. True when
    // none stands any more; false while a window of the program's own
    // refuses to close (it finishes work that must stay whole): asked again.
    virtual bool EndAll() = 0;
};

// The prompt interface in force. Until one is installed, the real one.
Prompts& prompts();

// Install `replacement` and return the one it replaces.
std::unique_ptr<Prompts> SetPrompts(std::unique_ptr<Prompts> replacement);

// The real dialogs: QMessageBox, QFileDialog, QDesktopServices.
class QtPrompts : public Prompts {
public:
    void Message(const QString& text, const QString& explanation, QWidget* parent) override;
    void Caution(const QString& text, const QString& explanation, QWidget* parent) override;
    int Ask(const QString& text, const QString& explanation, const QStringList& buttons, int defaultIndex,
            int cancelIndex, QWidget* parent) override;
    QString ChooseOpenFile(const QString& title, const QString& folder, const QString& filter,
                           QWidget* parent) override;
    QString ChooseSaveFile(const QString& title, const QString& folder, const QString& suggestedName,
                           const QString& filter, QWidget* parent) override;
    QString ChooseFolder(const QString& title, const QString& folder, QWidget* parent,
                         const QString& acceptLabel) override;
    void Beep() override;
    bool OpenUrl(const QUrl& url) override;
    bool OpenDocument(const QString& path) override;
    int RunModal(QDialog& dialog) override;
    QAction* PopUpMenu(QMenu& menu, const QPoint& globalPos) override;
    bool EndAll() override;

private:
    // Runs `window`'s own wait (`wait`) while it is known to stand.
    template <class Wait>
    auto standing(QWidget& window, Wait wait);
    void showMessage(bool caution, const QString& text, const QString& explanation, QWidget* parent);
    QString runFileChooser(QFileDialog& dialog, bool fit);

    // The prompts shown, the innermost last.
    std::vector<QPointer<QWidget>> m_standing;
    bool m_ended = false;
};

// For tests: records every prompt and answers from queues. An empty answer
// queue gives the cancel answer (or the default where there is no cancel),
// and an empty file queue gives "cancelled".
class ScriptedPrompts : public Prompts {
public:
    struct Record {
        QString kind;        // "message", "ask", "open", "save", "folder", "beep", "url", "document", "modal", "menu", "end"
        QString text;        // the message, question, title, URL or path (for "modal": the window title)
        QString explanation; // informative text, suggested name or filter ("folder": where it starts)
        QStringList buttons; // for "ask"; "folder": its accept caption
        bool caution = false; // a "message" shown with the caution icon
        // The window the prompt was shown over (null when it named none, or
        // once that window has gone): a prompt dies with its parent.
        QPointer<QWidget> parent {};
    };

    void QueueAnswer(int index) { m_answers.push_back(index); }
    void QueueFile(const QString& path) { m_files.push_back(path); }
    void SetOpenResult(bool ok) { m_openResult = ok; }
    // What the user does in the next modal window: the action runs while
    // the window is shown (it may click its buttons). A window still open
    // afterwards is closed as by its close box.
    using ModalAction = std::function<void(QDialog&)>;
    void QueueModalAction(ModalAction action) { m_modalActions.push_back(std::move(action)); }
    // The user's choice in the next pop-up menu, by the item's text; ""
    // (or an empty queue) dismisses the menu. A disabled item cannot be
    // chosen: the menu is dismissed instead.
    void QueueMenuChoice(const QString& text) { m_menuChoices.push_back(text); }
    // Runs while each message is on the screen (the user reading it): the
    // event loop may run inside it, as it does under a real message box.
    using MessageAction = std::function<void(const Record&)>;
    void SetMessageAction(MessageAction action) { m_messageAction = std::move(action); }
    // Runs while each question or file chooser is on the screen, before its
    // answer is taken from the queues (the user thinking it over).
    void SetChoiceAction(MessageAction action) { m_choiceAction = std::move(action); }

    // Each pop-up menu shown ("menu" records hold the chosen text): its
    // items in order, separators as "-", with their enabled states.
    struct MenuItem {
        QString text;
        bool enabled = false;
    };
    const std::vector<std::vector<MenuItem>>& Menus() const { return m_menus; }

    const std::vector<Record>& Records() const { return m_records; }
    QStringList Texts(const QString& kind = {}) const;
    void Clear() { m_records.clear(); }

    void Message(const QString& text, const QString& explanation, QWidget* parent) override;
    void Caution(const QString& text, const QString& explanation, QWidget* parent) override;
    int Ask(const QString& text, const QString& explanation, const QStringList& buttons, int defaultIndex,
            int cancelIndex, QWidget* parent) override;
    QString ChooseOpenFile(const QString& title, const QString& folder, const QString& filter,
                           QWidget* parent) override;
    QString ChooseSaveFile(const QString& title, const QString& folder, const QString& suggestedName,
                           const QString& filter, QWidget* parent) override;
    QString ChooseFolder(const QString& title, const QString& folder, QWidget* parent,
                         const QString& acceptLabel) override;
    void Beep() override;
    bool OpenUrl(const QUrl& url) override;
    bool OpenDocument(const QString& path) override;
    int RunModal(QDialog& dialog) override;
    QAction* PopUpMenu(QMenu& menu, const QPoint& globalPos) override;
    // Records an "end"; every later prompt is answered at once, unrecorded,
    // as the real ones are. The program's own windows standing in RunModal
    // are closed as by their close box: false while one refuses.
    bool EndAll() override;
    bool Ended() const { return m_ended; }

private:
    QString nextFile();
    // The record of a question or chooser just shown, and the user's time at it.
    void Shown(Record record);

    std::vector<Record> m_records;
    std::deque<int> m_answers;
    std::deque<QString> m_files;
    std::deque<ModalAction> m_modalActions;
    // The program's own windows standing in RunModal, the innermost last.
    std::vector<QPointer<QDialog>> m_running;
    std::deque<QString> m_menuChoices;
    std::vector<std::vector<MenuItem>> m_menus;
    MessageAction m_messageAction;
    MessageAction m_choiceAction;
    bool m_openResult = true;
    bool m_ended = false;
};

} // namespace platform
