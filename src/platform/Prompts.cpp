/*
 * Puts up the program's messages, questions, file choosers, modal dialogs and menus, either for
 * real through Qt or as a script that records them and answers from queues. Callers reach
 * whichever is installed through prompts(). The real prompts wait inside standing(), which keeps a
 * stack of the windows now waiting; EndAll sets m_ended, then closes that stack from the top. From
 * then on a prompt that would wait returns at once with its cancel-like answer, and choosers and
 * menus drop what was picked meanwhile.
 */
#include "platform/Prompts.h"

#include "platform/OnScreen.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace platform {
namespace {

std::unique_ptr<Prompts>& current()
{
    static std::unique_ptr<Prompts> instance;
    return instance;
}

} // namespace

Prompts& prompts()
{
    auto& p = current();
    if (!p)
        p = std::make_unique<QtPrompts>();
    return *p;
}

std::unique_ptr<Prompts> SetPrompts(std::unique_ptr<Prompts> replacement)
{
    // May be null, where no prompt was needed yet. A reference taken from prompts() earlier stays
    // good only while the caller holds the pointer returned here.
    auto previous = std::move(current());
    current() = std::move(replacement);
    return previous;
}

// ---- real dialogs ----

void FitFileNames(QFileDialog& dialog)
{
    // Saved configurations are named by serial number and time
    // ("SN01234.20260312T140509.VLA2200Config"): a name column cut to its
    // default width hides the very part that tells the files apart.
    constexpr int kMinimumWidth = 780;
    if (dialog.width() < kMinimumWidth)
        dialog.resize(kMinimumWidth, dialog.height());
    // Every column as wide as what it shows, so the size, kind and date
    // beside a long name are not cut either.
    for (QTreeView* list : dialog.findChildren<QTreeView*>())
        list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

template <class Wait>
auto QtPrompts::standing(QWidget& window, Wait wait)
{
    // Held as a QPointer, so a window destroyed during its wait reads as null in EndAll instead of
    // dangling.
    m_standing.emplace_back(&window);
    // Prompts stand inside one another: the innermost goes first.
    struct Gone {
        // The entry goes when the wait returns or throws; since inner waits have ended by then,
        // the last entry is this window's.
        std::vector<QPointer<QWidget>>& standing;
        ~Gone() { standing.pop_back(); }
    } gone {m_standing};
    return wait();
}

namespace {

// The answer of a question closed without a button: its cancel button's,
// else its default's.
int closedAnswer(int defaultIndex, int cancelIndex)
{
    // Default 0 and cancel 2 give 2; default 0 and cancel -1 give 0.
    return cancelIndex >= 0 ? cancelIndex : defaultIndex;
}

} // namespace

void QtPrompts::showMessage(bool caution, const QString& text, const QString& explanation, QWidget* parent)
{
    if (m_ended)
        return;
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    KeepOnScreenWhenShown(box);
    box.setWindowTitle(QString::fromLatin1(kProgramName));
    box.setIcon(caution ? QMessageBox::Warning : QMessageBox::NoIcon);
    box.setText(text);
    box.setInformativeText(explanation);
    box.setStandardButtons(QMessageBox::Ok);
    standing(box, [&box] { return box.exec(); });
}

void QtPrompts::Message(const QString& text, const QString& explanation, QWidget* parent)
{
    showMessage(false, text, explanation, parent);
}

void QtPrompts::Caution(const QString& text, const QString& explanation, QWidget* parent)
{
    showMessage(true, text, explanation, parent);
}

int QtPrompts::Ask(const QString& text, const QString& explanation, const QStringList& buttons, int defaultIndex,
                   int cancelIndex, QWidget* parent)
{
    if (m_ended)
        return closedAnswer(defaultIndex, cancelIndex);
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    KeepOnScreenWhenShown(box);
    box.setWindowTitle(QString::fromLatin1(kProgramName));
    box.setText(text);
    box.setInformativeText(explanation);
    QList<QAbstractButton*> made;
    // `made` keeps the order of `buttons`, while the box lays its buttons out by role and
    // platform; an index found in it is the caller's.
    for (int i = 0; i < buttons.size(); ++i) {
        const auto role = (i == cancelIndex) ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        QPushButton* b = box.addButton(buttons.at(i), role);
        // An auto-default button becomes the dialog's default as it gains the focus, so Enter
        // would follow the focus instead of defaultIndex.
        b->setAutoDefault(false);
        made.append(b);
        if (i == defaultIndex)
            box.setDefaultButton(b);
        // Escape and the close box then count as a click on this button, so they answer
        // cancelIndex.
        if (i == cancelIndex)
            box.setEscapeButton(b);
    }
    // With no default button the focus would land on the first one, so a
    // stray Space would answer it; a question's safe answer takes the focus.
    if ((defaultIndex < 0 || defaultIndex >= made.size()) && cancelIndex >= 0 && cancelIndex < made.size()) {
        QAbstractButton* safe = made.at(cancelIndex);
        // Runs once exec's event loop is going, after the box has been shown and has set its own
        // first focus; with `safe` as context it is dropped if the button goes first.
        QTimer::singleShot(0, safe, [safe] { safe->setFocus(Qt::OtherFocusReason); });
    }
    standing(box, [&box] { return box.exec(); });
    // This is -1 where none of these buttons was clicked, as when EndAll rejects the box.
    const int chosen = static_cast<int>(made.indexOf(box.clickedButton()));
    if (chosen >= 0)
        return chosen;
    // With default 0 and cancel -1, a question ended by EndAll answers 0; closed in another way it
    // answers -1.
    return m_ended ? closedAnswer(defaultIndex, cancelIndex) : cancelIndex;
}

// The restore and the save choosers alike: fitted to the names they list,
// the chosen path, or empty when the user cancels.
QString QtPrompts::runFileChooser(QFileDialog& dialog, bool fit)
{
    if (fit)
        FitFileNames(dialog);
    KeepOnScreenWhenShown(dialog);
    // A path accepted in the wait is dropped if EndAll ran meanwhile, so the caller sees a cancel.
    if (standing(dialog, [&dialog] { return dialog.exec(); }) != QDialog::Accepted || m_ended)
        return {};
    return dialog.selectedFiles().value(0);
}

QString QtPrompts::ChooseOpenFile(const QString& title, const QString& folder, const QString& filter,
                                  QWidget* parent)
{
    if (m_ended)
        return {};
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return runFileChooser(dialog, true);
}

QString QtPrompts::ChooseSaveFile(const QString& title, const QString& folder, const QString& suggestedName,
                                  const QString& filter, QWidget* parent)
{
    if (m_ended)
        return {};
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!suggestedName.isEmpty())
        dialog.selectFile(suggestedName);
    return runFileChooser(dialog, true);
}

QString QtPrompts::ChooseFolder(const QString& title, const QString& folder, QWidget* parent,
                                const QString& acceptLabel)
{
    if (m_ended)
        return {};
    QFileDialog dialog(parent, title, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (parent)
        dialog.setWindowModality(Qt::WindowModal);
    if (!acceptLabel.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    return runFileChooser(dialog, false);
}

void QtPrompts::Beep()
{
    // A beep before a message that is no longer shown says nothing.
    if (!m_ended)
        QApplication::beep();
}

bool QtPrompts::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool QtPrompts::OpenDocument(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

int QtPrompts::RunModal(QDialog& dialog)
{
    if (m_ended) {
        // Never shown: it closes as its close box would close it.
        dialog.close();
        return QDialog::Rejected;
    }
    return standing(dialog, [&dialog] { return dialog.exec(); });
}

QAction* QtPrompts::PopUpMenu(QMenu& menu, const QPoint& globalPos)
{
    if (m_ended)
        return nullptr;
    QAction* chosen = standing(menu, [&menu, &globalPos] { return menu.exec(globalPos); });
    // An item picked as EndAll ran counts as no choice.
    return m_ended ? nullptr : chosen;
}

bool QtPrompts::EndAll()
{
    // Set before anything closes: a close handler that asks a question now gets its answer at once
    // instead of opening another window to wait for.
    m_ended = true;
    // The innermost first: the waits end from the inside out.
    for (auto it = m_standing.rbegin(); it != m_standing.rend(); ++it) {
        QWidget* window = *it;
        if (!window || !window->isVisible())
            continue;
        // Message boxes and file choosers are QDialogs too, so they must be ruled out here to
        // reach reject() below.
        if (auto* own = qobject_cast<QDialog*>(window);
            own && !qobject_cast<QMessageBox*>(own) && !qobject_cast<QFileDialog*>(own)) {
            // The program's own window closes as by its close box, which
            // it refuses while it finishes work that must stay whole.
            own->close();
        } else if (auto* system = qobject_cast<QDialog*>(window)) {
            // A message box with no Escape button ignores its close box.
            system->reject();
        } else {
            window->close();
        }
    }
    // False where a window refused to close. The waits return only once control is back in their
    // event loops, so m_standing still has its entries here.
    return std::none_of(m_standing.cbegin(), m_standing.cend(),
                        [](const QPointer<QWidget>& window) { return window && window->isVisible(); });
}

// ---- scripted answers for tests ----

QStringList ScriptedPrompts::Texts(const QString& kind) const
{
    // An empty `kind` takes every record, beeps included, which add an empty string: a message
    // "A", a beep and a question "B" give "A", "", "B".
    QStringList out;
    for (const auto& r : m_records)
        if (kind.isEmpty() || r.kind == kind)
            out << r.text;
    return out;
}

void ScriptedPrompts::Message(const QString& text, const QString& explanation, QWidget* parent)
{
    if (m_ended)
        return;
    m_records.push_back({QStringLiteral("message"), text, explanation, {}, false, parent});
    // The action gets a copy: it may prompt again, and a growing list could move the record a
    // reference points to.
    if (m_messageAction)
        m_messageAction(Record(m_records.back()));
}

void ScriptedPrompts::Caution(const QString& text, const QString& explanation, QWidget* parent)
{
    if (m_ended)
        return;
    // Cautions share the kind "message" and differ only by the flag, so Texts("message") returns
    // both.
    m_records.push_back({QStringLiteral("message"), text, explanation, {}, true, parent});
    if (m_messageAction)
        m_messageAction(Record(m_records.back()));
}

void ScriptedPrompts::Shown(Record record)
{
    // The action runs before Ask or a chooser looks at its queue, so it can still queue the answer
    // to the prompt it is told of.
    m_records.push_back(std::move(record));
    if (m_choiceAction)
        m_choiceAction(Record(m_records.back()));
}

int ScriptedPrompts::Ask(const QString& text, const QString& explanation, const QStringList& buttons,
                         int defaultIndex, int cancelIndex, QWidget* parent)
{
    if (m_ended)
        return closedAnswer(defaultIndex, cancelIndex);
    Shown({QStringLiteral("ask"), text, explanation, buttons, false, parent});
    if (m_answers.empty())
        return closedAnswer(defaultIndex, cancelIndex);
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

QString ScriptedPrompts::nextFile()
{
    // No file queued stands for the user cancelling.
    if (m_files.empty())
        return {};
    QString f = m_files.front();
    m_files.pop_front();
    return f;
}

QString ScriptedPrompts::ChooseOpenFile(const QString& title, const QString&, const QString& filter, QWidget*)
{
    if (m_ended)
        return {};
    Shown({QStringLiteral("open"), title, filter, {}});
    return nextFile();
}

QString ScriptedPrompts::ChooseSaveFile(const QString& title, const QString&, const QString& suggestedName,
                                        const QString&, QWidget*)
{
    if (m_ended)
        return {};
    Shown({QStringLiteral("save"), title, suggestedName, {}});
    return nextFile();
}

QString ScriptedPrompts::ChooseFolder(const QString& title, const QString& folder, QWidget*,
                                      const QString& acceptLabel)
{
    if (m_ended)
        return {};
    Shown({QStringLiteral("folder"), title, folder, {acceptLabel}});
    return nextFile();
}

void ScriptedPrompts::Beep()
{
    if (m_ended)
        return;
    m_records.push_back({QStringLiteral("beep"), {}, {}, {}});
}

bool ScriptedPrompts::OpenUrl(const QUrl& url)
{
    m_records.push_back({QStringLiteral("url"), url.toString(), {}, {}});
    return m_openResult;
}

bool ScriptedPrompts::OpenDocument(const QString& path)
{
    m_records.push_back({QStringLiteral("document"), path, {}, {}});
    return m_openResult;
}

} // namespace platform

namespace platform {

// Does not wait as exec does: it shows the dialog, runs one queued action on it, then closes it if
// still open. With no action queued the dialog is shown and closed at once.
int ScriptedPrompts::RunModal(QDialog& dialog)
{
    if (m_ended) {
        dialog.close();
        return QDialog::Rejected;
    }
    m_records.push_back({QStringLiteral("modal"), dialog.windowTitle(), {}, {}});
    QPointer<QDialog> guard(&dialog);
    dialog.show();
    // Listed while the action runs, so that an EndAll called from it can close this dialog.
    m_running.push_back(guard);
    if (!m_modalActions.empty()) {
        // Taken off the queue before it runs: the action may open another modal dialog, whose
        // RunModal must find the next action.
        const ModalAction action = std::move(m_modalActions.front());
        m_modalActions.pop_front();
        action(dialog);
    }
    m_running.pop_back();
    if (!guard)
        return QDialog::Rejected;
    // An action that called accept() has already hidden the dialog, so the close is skipped and
    // Accepted is what comes back.
    if (guard->isVisible())
        guard->close();
    // Closing may delete the dialog, so the guard is read again.
    return guard ? guard->result() : QDialog::Rejected;
}

QAction* ScriptedPrompts::PopUpMenu(QMenu& menu, const QPoint&)
{
    if (m_ended)
        return nullptr;
    std::vector<MenuItem> items;
    QStringList texts;
    for (QAction* action : menu.actions()) {
        const QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
        items.push_back({text, action->isEnabled()});
        texts << text;
    }
    m_menus.push_back(std::move(items));
    QString wanted;
    if (!m_menuChoices.empty()) {
        wanted = m_menuChoices.front();
        m_menuChoices.pop_front();
    }
    QAction* chosen = nullptr;
    // The text must match exactly, any "&" included; a separator, a disabled item or a missing one
    // leaves the choice null, as if the menu were dismissed.
    if (!wanted.isEmpty())
        for (QAction* action : menu.actions())
            if (!action->isSeparator() && action->isEnabled() && action->text() == wanted) {
                chosen = action;
                break;
            }
    m_records.push_back({QStringLiteral("menu"), chosen ? chosen->text() : QString(), {}, texts});
    return chosen;
}

bool ScriptedPrompts::EndAll()
{
    // Repeated calls, as when a dialog refused to close, leave one "end" record.
    if (!m_ended)
        m_records.push_back({QStringLiteral("end"), {}, {}, {}});
    m_ended = true;
    // The program's own windows shown close as the real prompts close them,
    // the innermost first; one may refuse while it finishes its work.
    for (auto it = m_running.rbegin(); it != m_running.rend(); ++it)
        if (*it && (*it)->isVisible())
            (*it)->close();
    return std::none_of(m_running.cbegin(), m_running.cend(),
                        [](const QPointer<QDialog>& window) { return window && window->isVisible(); });
}

} // namespace platform
