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

namespace {

void showMessage(QMessageBox::Icon icon, const QString& text, const QString& explanation, QWidget* parent)
{
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    KeepOnScreenWhenShown(box);
    box.setWindowTitle(QString::fromLatin1(kProgramName));
    box.setIcon(icon);
    box.setText(text);
    box.setInformativeText(explanation);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace

void QtPrompts::Message(const QString& text, const QString& explanation, QWidget* parent)
{
    showMessage(QMessageBox::NoIcon, text, explanation, parent);
}

void QtPrompts::Caution(const QString& text, const QString& explanation, QWidget* parent)
{
    showMessage(QMessageBox::Warning, text, explanation, parent);
}

int QtPrompts::Ask(const QString& text, const QString& explanation, const QStringList& buttons, int defaultIndex,
                   int cancelIndex, QWidget* parent)
{
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    KeepOnScreenWhenShown(box);
    box.setWindowTitle(QString::fromLatin1(kProgramName));
    box.setText(text);
    box.setInformativeText(explanation);
    QList<QAbstractButton*> made;
    for (int i = 0; i < buttons.size(); ++i) {
        const auto role = (i == cancelIndex) ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        QPushButton* b = box.addButton(buttons.at(i), role);
        b->setAutoDefault(false);
        made.append(b);
        if (i == defaultIndex)
            box.setDefaultButton(b);
        if (i == cancelIndex)
            box.setEscapeButton(b);
    }
    // With no default button the focus would land on the first one, so a
    // stray Space would answer it; a question's safe answer takes the focus.
    if ((defaultIndex < 0 || defaultIndex >= made.size()) && cancelIndex >= 0 && cancelIndex < made.size()) {
        QAbstractButton* safe = made.at(cancelIndex);
        QTimer::singleShot(0, safe, [safe] { safe->setFocus(Qt::OtherFocusReason); });
    }
    box.exec();
    const int chosen = static_cast<int>(made.indexOf(box.clickedButton()));
    return chosen >= 0 ? chosen : cancelIndex;
}

namespace {

// The restore and the save choosers alike: fitted to the names they list,
// the chosen path, or empty when the user cancels.
QString RunFileChooser(QFileDialog& dialog)
{
    FitFileNames(dialog);
    KeepOnScreenWhenShown(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

QString QtPrompts::ChooseOpenFile(const QString& title, const QString& folder, const QString& filter,
                                  QWidget* parent)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return RunFileChooser(dialog);
}

QString QtPrompts::ChooseSaveFile(const QString& title, const QString& folder, const QString& suggestedName,
                                  const QString& filter, QWidget* parent)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!suggestedName.isEmpty())
        dialog.selectFile(suggestedName);
    return RunFileChooser(dialog);
}

QString QtPrompts::ChooseFolder(const QString& title, const QString& folder, QWidget* parent,
                                const QString& acceptLabel)
{
    QFileDialog dialog(parent, title, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (parent)
        dialog.setWindowModality(Qt::WindowModal);
    if (!acceptLabel.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    KeepOnScreenWhenShown(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

void QtPrompts::Beep()
{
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
    return dialog.exec();
}

QAction* QtPrompts::PopUpMenu(QMenu& menu, const QPoint& globalPos)
{
    return menu.exec(globalPos);
}

// ---- scripted answers for tests ----

QStringList ScriptedPrompts::Texts(const QString& kind) const
{
    QStringList out;
    for (const auto& r : m_records)
        if (kind.isEmpty() || r.kind == kind)
            out << r.text;
    return out;
}

void ScriptedPrompts::Message(const QString& text, const QString& explanation, QWidget* parent)
{
    m_records.push_back({QStringLiteral("message"), text, explanation, {}, false, parent});
    if (m_messageAction)
        m_messageAction(Record(m_records.back()));
}

void ScriptedPrompts::Caution(const QString& text, const QString& explanation, QWidget* parent)
{
    m_records.push_back({QStringLiteral("message"), text, explanation, {}, true, parent});
    if (m_messageAction)
        m_messageAction(Record(m_records.back()));
}

void ScriptedPrompts::Shown(Record record)
{
    m_records.push_back(std::move(record));
    if (m_choiceAction)
        m_choiceAction(Record(m_records.back()));
}

int ScriptedPrompts::Ask(const QString& text, const QString& explanation, const QStringList& buttons,
                         int defaultIndex, int cancelIndex, QWidget* parent)
{
    Shown({QStringLiteral("ask"), text, explanation, buttons, false, parent});
    if (m_answers.empty())
        return cancelIndex >= 0 ? cancelIndex : defaultIndex;
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

QString ScriptedPrompts::nextFile()
{
    if (m_files.empty())
        return {};
    QString f = m_files.front();
    m_files.pop_front();
    return f;
}

QString ScriptedPrompts::ChooseOpenFile(const QString& title, const QString&, const QString& filter, QWidget*)
{
    Shown({QStringLiteral("open"), title, filter, {}});
    return nextFile();
}

QString ScriptedPrompts::ChooseSaveFile(const QString& title, const QString&, const QString& suggestedName,
                                        const QString&, QWidget*)
{
    Shown({QStringLiteral("save"), title, suggestedName, {}});
    return nextFile();
}

QString ScriptedPrompts::ChooseFolder(const QString& title, const QString& folder, QWidget*,
                                      const QString& acceptLabel)
{
    Shown({QStringLiteral("folder"), title, folder, {acceptLabel}});
    return nextFile();
}

void ScriptedPrompts::Beep()
{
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

int ScriptedPrompts::RunModal(QDialog& dialog)
{
    m_records.push_back({QStringLiteral("modal"), dialog.windowTitle(), {}, {}});
    QPointer<QDialog> guard(&dialog);
    dialog.show();
    if (!m_modalActions.empty()) {
        const ModalAction action = std::move(m_modalActions.front());
        m_modalActions.pop_front();
        action(dialog);
    }
    if (!guard)
        return QDialog::Rejected;
    if (guard->isVisible())
        guard->close();
    return guard ? guard->result() : QDialog::Rejected;
}

QAction* ScriptedPrompts::PopUpMenu(QMenu& menu, const QPoint&)
{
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
    if (!wanted.isEmpty())
        for (QAction* action : menu.actions())
            if (!action->isSeparator() && action->isEnabled() && action->text() == wanted) {
                chosen = action;
                break;
            }
    m_records.push_back({QStringLiteral("menu"), chosen ? chosen->text() : QString(), {}, texts});
    return chosen;
}

} // namespace platform
