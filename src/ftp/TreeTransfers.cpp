// The directory-tree operations: fetch a server tree into a local folder,
// delete a server tree depth first, send a local tree to the server; each on
// the logged-on connection or in a session of its own.
//
// The walks keep the server tree in DirList: one node per directory met and
// not yet left, index 0 the starting directory. A node is found again by
// the path the server gives for PWD, compared in one form (NormalisedPath).
// Every way a walk could lose its place (a path that matches no node, a
// CDUP that leaves the server where it was, a listing with a name that is
// no plain name) ends the operation with an error, so a walk always ends.

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPSockets.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

using Step = FTPSessionClass::Step;
using Type = FTPSessionClass::SessionType;

namespace {

const QString kNoop = QStringLiteral("NOOP");

// The path inside the first pair of double quotes of a 257 reply.
QString QuotedPath(const QString& line) { return line.section(QLatin1Char('"'), 1, 1); }

QString JoinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

// --- Starters -----------------------------------------------------------------

void FTPSessionClass::ResetTree(const QString& rootName)
{
    m_op->walk = Walk{};
    m_op->walk.localTop = LocalDirectory;
    DirList.clear();
    m_dirIndex.clear();
    m_dirIndexed = 0;
    DirList.emplace_back(rootName, QString());
    CurrentDirectoryIndex = 0;
}

// Only an operation that began a walk has a folder to go back to: one
// that ends before its own start (a lost connection) leaves the session's
// local folder as it is, whatever type the last walk left behind.
void FTPSessionClass::LeaveWalkLocalFolder()
{
    if (m_op && !m_op->walk.localTop.isEmpty() &&
        (FTPSessionType == Type::GetDir || FTPSessionType == Type::GetDirImmediate))
        LocalDirectory = m_op->walk.localTop;
}

QString FTPSessionClass::WalkServerTop() const
{
    if (!m_op)
        return QString();
    if (FTPSessionType == Type::AbortTransfer)
        return m_op->returnTo;
    if (FTPSessionType == Type::GetDirImmediate || FTPSessionType == Type::PutDirImmediate ||
        FTPSessionType == Type::DeleteDirImmediate)
        return m_op->walk.serverTop;
    return QString();
}

FTPSessionClass::WalkEnd FTPSessionClass::LeaveWalk()
{
    LeaveWalkLocalFolder();
    // A delete walk whose last RMD (of the folder it began in) is still
    // unanswered may have removed the folder the way back leads to.
    const bool mayBeGone =
        m_op && ((FTPSessionType == Type::DeleteDirImmediate && CurrentFTPStep == Step::RemoveTopDir) ||
                 (FTPSessionType == Type::AbortTransfer && m_op->returnMayBeGone));
    return WalkEnd{WalkServerTop(), m_op ? m_op->failure : std::nullopt, mayBeGone};
}

QString FTPSessionClass::WalkFolder(const QString& folder) const
{
    if (folder.startsWith(QLatin1Char('/')) || !m_op || m_op->walk.serverTop.isEmpty())
        return folder;
    return NormalisedPath(QDir::cleanPath(JoinPath(m_op->walk.serverTop, folder)));
}

// A walk on the logon moves the server's current folder as it goes; it asks
// where it starts, so that an abort can put the logon back there.
void FTPSessionClass::AskWalkTop()
{
    NextFTPStep(Step::TopPwd, QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
}

bool FTPSessionClass::WalkTopStep(const QString& line, int code, void (FTPSessionClass::*next)())
{
    if (CurrentFTPStep != Step::TopPwd)
        return false;
    const QString folder = QuotedPath(line);
    if (code != 257 || folder.isEmpty()) {
        ReplyError(line);
        return true;
    }
    m_op->walk.serverTop = folder;
    (this->*next)();
    return true;
}

void FTPSessionClass::GetDir()
{
    if (!PrepareImmediate(Type::GetDirImmediate))
        return;
    ResetTree(ServerDirectory);
    NextFTPStep(Step::StartTree, kNoop, QStringLiteral("Start Get Directory Sequence"));
}

void FTPSessionClass::PutDir()
{
    if (!PrepareImmediate(Type::PutDirImmediate))
        return;
    NextFTPStep(Step::GetFiles, kNoop, QStringLiteral("Start Put Directory Sequence"));
}

void FTPSessionClass::DeleteDir()
{
    if (RefuseWhileRunning())
        return;
    DeleteDirectory = ServerDirectory;
    if (!PrepareImmediate(Type::DeleteDirImmediate))
        return;
    ResetTree(DeleteDirectory);
    NextFTPStep(Step::Start, kNoop, QStringLiteral("Start Delete Directory Sequence"));
}

void FTPSessionClass::StartGetDir()
{
    if (!OpenOperation())
        return;
    ResetTree(ServerDirectory);
    BeginFullSession(Type::GetDir, QStringLiteral("Start Get Directory Sequence"), false);
}

// The local tree is listed when the server's greeting arrives.
void FTPSessionClass::StartPutDir()
{
    if (RefuseWhileRunning())
        return;
    Files.clear();
    FileEntryKinds.clear();
    Paths.clear();
    BeginFullSession(Type::PutDir, QStringLiteral("Start Put Directory Sequence"), false, Step::GetFiles);
}

void FTPSessionClass::StartDeleteDir()
{
    if (!OpenOperation())
        return;
    DeleteDirectory = ServerDirectory;
    if (!DeleteDirectory.startsWith(QLatin1Char('/')))
        DeleteDirectory.prepend(QLatin1Char('/'));
    ResetTree(DeleteDirectory);
    BeginFullSession(Type::DeleteDir, QStringLiteral("Start Delete Directory Sequence"), false);
}

// --- Shared steps ---------------------------------------------------------------

void FTPSessionClass::ExecuteGetDirImmediateSteps(const QString& line, int code) { GetTreeSteps(line, code, false); }
void FTPSessionClass::ExecuteGetDirSteps(const QString& line, int code) { GetTreeSteps(line, code, true); }
void FTPSessionClass::ExecuteDeleteDirImmediateSteps(const QString& line, int code) { DeleteTreeSteps(line, code, false); }
void FTPSessionClass::ExecuteDeleteDirSteps(const QString& line, int code) { DeleteTreeSteps(line, code, true); }
void FTPSessionClass::ExecutePutDirImmediateSteps(const QString& line, int code) { PutTreeSteps(line, code, false); }
void FTPSessionClass::ExecutePutDirSteps(const QString& line, int code) { PutTreeSteps(line, code, true); }

// A data connection for the next listing or file. In active mode every
// set-up after the walk's first listens on the next port.
void FTPSessionClass::TreeSetup(void (FTPSessionClass::*next)(), const QString& statusPrefix)
{
    if (!PassiveMode && m_op->walk.setups > 0)
        NextDataPort();
    ++m_op->walk.setups;
    m_op->walk.afterSetup = next;
    EnterDataSetup(statusPrefix);
}

void FTPSessionClass::TreeTypeA()
{
    NextFTPStep(Step::Type, QStringLiteral("TYPE A"), QStringLiteral("Change transfer type to ASCII."));
}

// The steps the get and delete walks share: the data-connection set-up,
// CWD and PWD into a directory, and its listing. Returns true when it
// handled the line.
bool FTPSessionClass::TreeCommonStep(const QString& line, int code)
{
    if (m_op->walk.afterSetup && DataSetupStep(line, code, m_op->walk.afterSetup))
        return true;
    if (AwaitTransferEnd(line, code, Step::List, Step::ListEnd, &FTPSessionClass::TreeListed))
        return true;
    switch (CurrentFTPStep) {
    case Step::Cwd:
        if (code == 250)
            NextFTPStep(Step::Pwd, QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
        else
            ReplyError(line);
        return true;
    case Step::Pwd:
        if (code != 257) {
            ReplyError(line);
            return true;
        }
        CurrentWorkingDirectory = QuotedPath(line);
        if (m_op->walk.walked.isEmpty() && !WalkTopListed())
            return true;
        if (!WalkMayEnter(CurrentWorkingDirectory))
            return true;
        if (DataSocket)
            DataSocket->SetFileList();
        SendTransferCommand(Step::List, QStringLiteral("LIST -a"), QString(),
                            QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory);
        return true;
    case Step::Quit:
        QuitStep(FTPSessionType == Type::DeleteDir ? QStringLiteral("The directory has been deleted.")
                                                   : QStringLiteral("Directory Transfer Complete."));
        return true;
    default:
        return false;
    }
}

// The walk's first folder is the one the server names in its answer to
// PWD, whatever name reached it (a relative one, a link): the tree's first
// node takes that name, so that every later PWD finds its node. A delete
// on the logon deletes the server's current folder, and only when that is
// the folder named: another is refused before anything is deleted.
bool FTPSessionClass::WalkTopListed()
{
    const QString top = NormalisedPath(CurrentWorkingDirectory);
    if (FTPSessionType == Type::DeleteDirImmediate) {
        m_op->walk.serverTop = CurrentWorkingDirectory;
        if (DeleteDirectory.isEmpty()) {
            EndFTPSession(QStringLiteral("Error: no server folder is named to delete; nothing was deleted."));
            return false;
        }
        if (NormalisedPath(WalkFolder(DeleteDirectory)) != top) {
            m_op->walk.serverTop.clear(); // nothing has moved
            EndFTPSession(QStringLiteral("Error: the folder to delete, \"") + DeleteDirectory +
                          QStringLiteral("\", is not the server's current folder (") + top +
                          QStringLiteral("); nothing was deleted."));
            return false;
        }
    }
    if (!DirList.empty() && NormalisedPath(DirList.front().GetName()) != top) {
        DirList.front() = ftp::FTPDirectoryClass(top, QString());
        m_dirIndex.clear();
        m_dirIndexed = 0;
    }
    return true;
}

// A server that lists a subfolder at every level, or whose folders lead
// back to one already walked, would keep a walk going without end: no real
// tree is this deep, and no folder is listed twice.
bool FTPSessionClass::WalkMayEnter(const QString& path)
{
    constexpr qsizetype kMaxTreeDepth = 64;
    const QString folder = NormalisedPath(path);
    const qsizetype depth = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
    if (m_op->walk.walked.isEmpty())
        m_op->walk.topDepth = depth;
    if (m_op->walk.walked.contains(folder)) {
        EndFTPSession(QStringLiteral("Error: the walk came back to ") + folder + QStringLiteral(", which it has walked already."));
        return false;
    }
    if (depth - m_op->walk.topDepth > kMaxTreeDepth) {
        EndFTPSession(QStringLiteral("Error: the tree is deeper than ") + QString::number(kMaxTreeDepth) +
                      QStringLiteral(" levels at ") + folder);
        return false;
    }
    m_op->walk.walked.insert(folder);
    return true;
}

// The listing is complete: into the tree, then on with the directory's
// files. A listing naming something that is no plain name is refused
// whole: its names would become paths here and on the server.
void FTPSessionClass::TreeListed()
{
    const QString text = DataSocket ? QStringDecoder(ServerTextEncoding).decode(DataSocket->Listing) : QString();
    const ftp::DirListingOutcome outcome = ftp::ParseDirectoryList(text, DirList, CurrentDirectoryIndex,
                                                                   NormalisedPath(CurrentWorkingDirectory));
    if (outcome.refused) {
        EndFTPSession(QStringLiteral("Error: the listing of ") + CurrentWorkingDirectory +
                      QStringLiteral(" names \"") + outcome.name + QStringLiteral("\", which is no plain name."));
        return;
    }
    if (FTPSessionType == Type::GetDir || FTPSessionType == Type::GetDirImmediate)
        GetTreeFiles();
    else
        DeleteTreeFileLoop();
}

void FTPSessionClass::TreeDone(const QString& success)
{
    const bool full = FTPSessionType == Type::GetDir || FTPSessionType == Type::PutDir ||
                      FTPSessionType == Type::DeleteDir;
    if (full)
        NextFTPStep(Step::Quit, QStringLiteral("QUIT"), QStringLiteral("FTP Session Complete."));
    else
        Succeed(success);
}

// The node of the working directory; -1 after ending the operation when
// there is none.
int FTPSessionClass::TreeIndex()
{
    CurrentDirectoryIndex = GetCurrentDirectoryIndex(CurrentWorkingDirectory);
    if (CurrentDirectoryIndex < 0)
        EndFTPSession(QStringLiteral("Error: the server's current folder, ") + CurrentWorkingDirectory +
                      QStringLiteral(", is not one the walk has listed; the walk stopped there."));
    return CurrentDirectoryIndex;
}

// --- Tree download ----------------------------------------------------------------

void FTPSessionClass::GetTreeSteps(const QString& line, int code, bool fullSession)
{
    if (fullSession && LogonSequenceStep(line, code, &FTPSessionClass::TreeTypeA))
        return;
    if (TreeCommonStep(line, code))
        return;
    if (AwaitTransferEnd(line, code, Step::GetFile, Step::FileEnd, &FTPSessionClass::GetTreeFileDone))
        return;
    if (!fullSession && WalkTopStep(line, code, &FTPSessionClass::GetTreeSetUpTop))
        return;
    switch (CurrentFTPStep) {
    case Step::StartTree:
    case Step::Type:
        if ((CurrentFTPStep == Step::StartTree) == fullSession)
            UnknownStep();
        else if (code != 200)
            ReplyError(line);
        else if (fullSession)
            GetTreeSetUpTop();
        else
            AskWalkTop();
        return;
    case Step::GetFileLoop:
        if (code == 200)
            GetTreeNextFile();
        else
            ReplyError(line);
        return;
    case Step::Parent: {
        if (code != 250 && code != 200) {
            ReplyError(line);
            return;
        }
        const int index = TreeIndex();
        if (index < 0)
            return;
        EraseTreeNode(index);
        if (DirList.empty()) {
            QString failed;
            if (!DataSocket || !DataSocket->CommitBatch(&failed)) {
                EndFTPSession(QStringLiteral("Error writing local file: ") + failed);
                return;
            }
            TreeDone(QStringLiteral("Directory Transfer Complete."));
            return;
        }
        m_op->walk.leftDirectory = CurrentWorkingDirectory;
        NextFTPStep(Step::ParentPwd, QStringLiteral("PWD"), QStringLiteral("Handle parent directory Get working directory for "));
        return;
    }
    case Step::Size: {
        // Any answer but "213 <size>" leaves the count to the 150.
        const QString path = JoinPath(NormalisedPath(CurrentWorkingDirectory), DataSocket->GetFileName());
        SendTransferCommand(Step::GetFile, QStringLiteral("RETR"), path, QStringLiteral("Get file ") + path,
                            SizeFromReply(line, code));
        return;
    }
    case Step::ParentPwd:
        if (code != 257) {
            ReplyError(line);
            return;
        }
        CurrentWorkingDirectory = QuotedPath(line);
        if (NormalisedPath(CurrentWorkingDirectory) == NormalisedPath(m_op->walk.leftDirectory)) {
            EndFTPSession(QStringLiteral("Error: CDUP did not leave ") + m_op->walk.leftDirectory);
            return;
        }
        LocalDirectory = UpOneLocalDirectory(LocalDirectory);
        TreeNextSubDir();
        return;
    default:
        UnknownStep();
    }
}

// Makes (or reuses) the local folder named after the last element of a
// server path inside the local directory, and moves into it. The server
// root has no name: its files go into the local directory itself.
bool FTPSessionClass::MakeLocalFolder(const QString& serverPath)
{
    const QString name = GetFileFromPath(NormalisedPath(serverPath));
    if (!QFileInfo(LocalDirectory).isDir()) {
        EndFTPSession(QStringLiteral("Error: cannot find the local folder ") + LocalDirectory);
        return false;
    }
    if (!LocalDirectory.endsWith(QLatin1Char('/')))
        LocalDirectory += QLatin1Char('/');
    if (name.isEmpty())
        return true;
    if (!ftp::IsSafeListedName(name)) {
        EndFTPSession(QStringLiteral("Error: not a plain folder name, refused: ") + name);
        return false;
    }
    const QString child = LocalDirectory + name;
    if (!QFileInfo(child).isDir() && !QDir().mkdir(child)) {
        EndFTPSession(QStringLiteral("Error: cannot make the local folder ") + child);
        return false;
    }
    LocalDirectory = child + QLatin1Char('/');
    return true;
}

void FTPSessionClass::GetTreeSetUpTop() { TreeSetup(&FTPSessionClass::GetTreeTop); }

void FTPSessionClass::GetTreeTop()
{
    const QString folder = WalkFolder(GetServerDirectoryPathName());
    if (MakeLocalFolder(folder))
        NextFTPStep(Step::Cwd, QStringLiteral("CWD ") + folder, QStringLiteral("Change directory to: ") + folder);
}

// The directory's next file, the last listed first; none left: its
// subdirectories.
void FTPSessionClass::GetTreeNextFile()
{
    const int index = TreeIndex();
    if (index < 0)
        return;
    ftp::FTPDirectoryClass& node = DirList[static_cast<size_t>(index)];
    QString name = node.GetNextFileName();
    while (!name.isEmpty() && ftp::IsSafeListedName(name) && DataSocket && DataSocket->RefuseTreeTarget(name)) {
        node.DeleteFile(name);
        name = node.GetNextFileName();
    }
    if (name.isEmpty()) {
        TreeNextSubDir();
        return;
    }
    if (!SafeName(name) || !DataSocket || !DataSocket->PutFileName(name))
        return;
    const qint64 listed = node.GetNextFileSize();
    node.DeleteFile(name);
    // The size the listing gave is the count a binary download is held to
    // when its 150 gives none; only a file listed without one is asked
    // about first.
    const QString path = JoinPath(NormalisedPath(CurrentWorkingDirectory), name);
    if (BinaryTransfer() && listed < 0)
        NextFTPStep(Step::Size, QStringLiteral("SIZE ") + path, QStringLiteral("Get file ") + path);
    else
        SendTransferCommand(Step::GetFile, QStringLiteral("RETR"), path, QStringLiteral("Get file ") + path, listed);
}

void FTPSessionClass::GetTreeFileDone()
{
    if (!DataSocket || !DataSocket->CommitDownload()) {
        EndFTPSession(QStringLiteral("Error writing local file: ") + (DataSocket ? DataSocket->GetFileName() : QString()));
        return;
    }
    GetTreeFiles();
}

// The directory's files, each on a data connection of its own; none left:
// its subdirectories. TYPE goes once the connection is set up: its answer
// comes after the server has taken the connection, so the RETR never
// finds a server still waiting for it (where an abort would leave the
// RETR queued on a server that forgets it).
void FTPSessionClass::GetTreeFiles()
{
    const int index = TreeIndex();
    if (index < 0)
        return;
    if (DirList[static_cast<size_t>(index)].GetFileCount() >= 0)
        TreeSetup(&FTPSessionClass::GetTreeFileType);
    else
        TreeNextSubDir();
}

void FTPSessionClass::GetTreeFileType()
{
    NextFTPStep(Step::GetFileLoop, QStringLiteral("TYPE ") + FTPTransferType,
                QStringLiteral("Handle File Loop Change transfer type."));
}

// The directory's next subdirectory, the last listed first; none left: out
// of the directory with CDUP. The download makes its local folder first.
void FTPSessionClass::TreeNextSubDir()
{
    const bool get = FTPSessionType == Type::GetDir || FTPSessionType == Type::GetDirImmediate;
    const int index = TreeIndex();
    if (index < 0)
        return;
    const QString path = DirList[static_cast<size_t>(index)].GetNextSubDirectoryName();
    if (path.isEmpty()) {
        NextFTPStep(Step::Parent, QStringLiteral("CDUP"),
                    get ? QStringLiteral("Handle Subdirectory Handle parent directory ")
                        : QStringLiteral("Handle parent directory "));
        return;
    }
    CurrentWorkingDirectory = NormalisedPath(path);
    CurrentDirectoryIndex = GetCurrentDirectoryIndex(CurrentWorkingDirectory);
    if (!get)
        TreeSetup(&FTPSessionClass::DeleteTreeEnterSubDir);
    else if (MakeLocalFolder(CurrentWorkingDirectory))
        TreeSetup(&FTPSessionClass::GetTreeEnterSubDir, QStringLiteral("Handle Subdirectory "));
}

void FTPSessionClass::GetTreeEnterSubDir()
{
    NextFTPStep(Step::Cwd, QStringLiteral("CWD ") + CurrentWorkingDirectory,
                QStringLiteral("Handle Subdirectory Change directory to: ") + CurrentWorkingDirectory);
}

// --- Tree delete --------------------------------------------------------------------

void FTPSessionClass::DeleteTreeSteps(const QString& line, int code, bool fullSession)
{
    if (fullSession && LogonSequenceStep(line, code, &FTPSessionClass::TreeTypeA))
        return;
    if (TreeCommonStep(line, code))
        return;
    switch (CurrentFTPStep) {
    case Step::Start:
    case Step::Type:
        if ((CurrentFTPStep == Step::Start) == fullSession)
            UnknownStep();
        else if (code != 200)
            ReplyError(line);
        else if (fullSession)
            TreeSetup(&FTPSessionClass::DeleteTreeTopCwd);
        else
            TreeSetup(&FTPSessionClass::DeleteTreeTopPwd);
        return;
    case Step::Dele:
        if (code == 250)
            DeleteTreeFileLoop();
        else
            ReplyError(line);
        return;
    case Step::Parent: {
        if (code != 250 && code != 200) {
            ReplyError(line);
            return;
        }
        const int index = TreeIndex();
        if (index < 0)
            return;
        const QString recorded = DirList[static_cast<size_t>(index)].GetName();
        const QString parentName = DirList[static_cast<size_t>(index)].GetParentDirectoryName();
        EraseTreeNode(index);
        if (DirList.empty()) {
            NextFTPStep(Step::RemoveTopDir, QStringLiteral("RMD ") + CurrentWorkingDirectory,
                        QStringLiteral("Deleting ") + CurrentWorkingDirectory);
            return;
        }
        const int parent = GetCurrentDirectoryIndex(parentName);
        if (parent >= 0)
            DirList[static_cast<size_t>(parent)].DeleteSubDirectory(recorded);
        m_op->walk.leftDirectory = NormalisedPath(recorded);
        NextFTPStep(Step::RemoveSubDir, QStringLiteral("RMD ") + m_op->walk.leftDirectory, QStringLiteral("Deleting ") + m_op->walk.leftDirectory);
        return;
    }
    case Step::RemoveSubDir:
        if (code == 250)
            NextFTPStep(Step::ParentPwd, QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
        else
            ReplyError(line);
        return;
    case Step::ParentPwd:
        if (code != 257) {
            ReplyError(line);
            return;
        }
        CurrentWorkingDirectory = QuotedPath(line);
        if (NormalisedPath(CurrentWorkingDirectory) == m_op->walk.leftDirectory) {
            EndFTPSession(QStringLiteral("Error: CDUP did not leave ") + m_op->walk.leftDirectory);
            return;
        }
        TreeNextSubDir();
        return;
    case Step::RemoveTopDir:
        if (code == 250)
            TreeDone(QStringLiteral("The directory has been deleted."));
        else
            ReplyError(line);
        return;
    default:
        UnknownStep();
    }
}

// The full session changes into the directory first; on the logged-on
// connection the working directory is the one deleted.
void FTPSessionClass::DeleteTreeTopCwd()
{
    const QString folder = GetServerDirectoryPathName();
    NextFTPStep(Step::Cwd, QStringLiteral("CWD ") + folder, QStringLiteral("Change directory to: ") + folder);
}

void FTPSessionClass::DeleteTreeTopPwd()
{
    NextFTPStep(Step::Pwd, QStringLiteral("PWD"), QStringLiteral("Get working directory for "));
}

// The directory's files, the last listed first; a link is deleted by its
// own name and never entered.
void FTPSessionClass::DeleteTreeFileLoop()
{
    const int index = TreeIndex();
    if (index < 0)
        return;
    ftp::FTPDirectoryClass& node = DirList[static_cast<size_t>(index)];
    if (node.GetFileCount() < 0) {
        TreeNextSubDir();
        return;
    }
    const QString name = node.GetNextFileName();
    node.DeleteFile(name);
    const QString path = JoinPath(NormalisedPath(CurrentWorkingDirectory), name);
    NextFTPStep(Step::Dele, QStringLiteral("DELE ") + path, QStringLiteral("Delete: ") + path);
}

void FTPSessionClass::DeleteTreeEnterSubDir()
{
    NextFTPStep(Step::Cwd, QStringLiteral("CWD ") + CurrentWorkingDirectory,
                QStringLiteral("Change directory to: ") + CurrentWorkingDirectory);
}

// --- Tree upload ----------------------------------------------------------------------

void FTPSessionClass::PutTreeSteps(const QString& line, int code, bool fullSession)
{
    if (CurrentFTPStep == Step::GetFiles) {
        PutTreeList();
        return;
    }
    if (fullSession) {
        // The logon starts from the local NOOP after the listing, not from
        // the greeting itself.
        const int logonCode = CurrentFTPStep == Step::Connect && code == 200 ? 220 : code;
        if (LogonSequenceStep(line, logonCode, &FTPSessionClass::PutTreeLoggedOn))
            return;
    }
    if (CurrentFTPStep == Step::Pasv) {
        // The port is kept; only a file entry connects to it, so that no
        // data connection stands open while a folder is made or left.
        const int port = CalculatePassivePort(line);
        if (code != 227 || !IsDataPort(port)) {
            ReplyError(line);
            return;
        }
        m_op->passivePort = port;
        PutTreeSendEntry();
        return;
    }
    if (m_op->walk.afterSetup && DataSetupStep(line, code, m_op->walk.afterSetup))
        return;
    if (!fullSession && WalkTopStep(line, code, &FTPSessionClass::PutTreeType))
        return;
    const auto nextEntry = [this] {
        ++CurrentFileIndex;
        PutTreeNext();
    };
    switch (CurrentFTPStep) {
    case Step::ServerDir:
        if (!fullSession)
            UnknownStep();
        else if (code == 250)
            PutTreeType();
        else if (code == 550)
            NextFTPStep(Step::MakeTopDir, QStringLiteral("MKD ") + ServerDirectory,
                        QStringLiteral("Create directory: ") + ServerDirectory);
        else
            ReplyError(line);
        return;
    case Step::MakeTopDir:
        if (code == 257)
            PutTreeLoggedOn();
        else
            ReplyError(line);
        return;
    case Step::Type:
        if (code == 200)
            PutTreeIteration();
        else
            ReplyError(line);
        return;
    case Step::UpDir:
        if (code == 250 || code == 200)
            nextEntry();
        else
            ReplyError(line);
        return;
    case Step::UserDir: {
        const QString name = Files.value(CurrentFileIndex).mid(1);
        if (code == 250)
            nextEntry();
        else if (code == 550)
            NextFTPStep(Step::MakeDir, QStringLiteral("MKD ") + name, QStringLiteral("Create directory: "));
        else
            ReplyError(line);
        return;
    }
    case Step::MakeDir: {
        const QString name = Files.value(CurrentFileIndex).mid(1);
        if (code == 257)
            NextFTPStep(Step::UserDir, QStringLiteral("CWD ") + name, QStringLiteral("Change directory to: ") + name);
        else
            ReplyError(line);
        return;
    }
    case Step::Stor:
    case Step::FileEnd:
        // As for a single upload: a file is sent once the server has
        // confirmed it and our data connection has closed with every byte
        // out; a 226 while the connection is reset is no success.
        if ((code == 150 || code == 125) && DataSocket)
            DataSocket->AllowSending();
        AwaitTransferEnd(line, code == 250 ? 226 : code, Step::Stor, Step::FileEnd, &FTPSessionClass::PutTreeFileDone);
        return;
    case Step::Quit:
        QuitStep(QStringLiteral("Directory Transfer Complete."));
        return;
    default:
        UnknownStep();
    }
}

// The whole local tree as one list before anything is sent: entry 0 is the
// folder itself, whose contents go into the server's current directory.
void FTPSessionClass::PutTreeList()
{
    Files.clear();
    FileEntryKinds.clear();
    Paths.clear();
    const QString path = GetLocalDirectoryPathName();
    const QFileInfo folder(path);
    if (!folder.exists()) {
        EndFTPSession(QStringLiteral("Cannot find this path: ") + path);
        return;
    }
    if (!folder.isDir() || folder.isSymLink()) {
        EndFTPSession(QStringLiteral("Error: not a folder: ") + path);
        return;
    }
    if (!GetFiles(QString(), path)) {
        EndFTPSession(QStringLiteral("Error: the local folder changed while it was listed: ") + path);
        return;
    }
    FileCount = static_cast<int>(Files.size()) - 1;
    CurrentFileIndex = 1;
    m_op->walk.setups = 0;
    if (FTPSessionType == Type::PutDir)
        NextFTPStep(Step::Connect, kNoop, QStringLiteral("Connecting..."));
    else
        AskWalkTop();
}

void FTPSessionClass::PutTreeType()
{
    NextFTPStep(Step::Type, QStringLiteral("TYPE ") + FTPTransferType, QStringLiteral("Change transfer type."));
}

void FTPSessionClass::PutTreeLoggedOn()
{
    NextFTPStep(Step::ServerDir, QStringLiteral("CWD ") + ServerDirectory,
                QStringLiteral("Change directory to: ") + ServerDirectory);
}

// Every entry gets its data connection first, folder entries too. In
// active mode the port moves on only after a stored file.
void FTPSessionClass::PutTreeIteration()
{
    m_op->walk.afterSetup = &FTPSessionClass::PutTreeSendEntry;
    EnterDataSetup();
}

// The entry's kind comes from the list beside Files, so that a folder named
// "UP" or a file named "*star" is sent under its own name.
void FTPSessionClass::PutTreeSendEntry()
{
    const QString entry = Files.value(CurrentFileIndex);
    switch (FileEntryKinds.value(CurrentFileIndex, EntryKind::File)) {
    case EntryKind::Leave:
        NextFTPStep(Step::UpDir, QStringLiteral("CDUP"), QStringLiteral("Going up one directory level."));
        return;
    case EntryKind::Enter: {
        const QString name = entry.mid(1);
        NextFTPStep(Step::UserDir, QStringLiteral("CWD ") + name, QStringLiteral("Change directory to: ") + name);
        return;
    }
    case EntryKind::File:
        if (!DataSocket || !CommandSocket || !DataSocket->PutFileName(entry))
            return;
        if (PassiveMode && !SetPassivePort(m_op->passivePort)) {
            EndFTPSession(QStringLiteral("Error: no data connection to port ") + QString::number(m_op->passivePort) +
                          QLatin1Char('.'));
            return;
        }
        SendTransferCommand(Step::Stor, QStringLiteral("STOR"), entry, QStringLiteral("Send file ") + entry);
        return;
    }
}

void FTPSessionClass::PutTreeFileDone()
{
    if (!PassiveMode)
        NextDataPort();
    ++CurrentFileIndex;
    PutTreeNext();
}

void FTPSessionClass::PutTreeNext()
{
    if (CurrentFileIndex <= FileCount)
        PutTreeIteration();
    else
        TreeDone(QStringLiteral("Directory Transfer Complete."));
}
