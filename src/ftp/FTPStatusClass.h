#pragma once
// The FTP client's status sink: every command sent, every reply line, every
// step's description and the end of every operation come through here. The
// program's own bodies turn them into status-log lines and the two
// completion flags the firmware update waits on (Globals::FTPDone and
// Globals::FTPError). Tests derive from it to record the calls.

#include <QString>
#include <QtGlobal>

class FTPSessionClass;

// The start of the status text that names a data connection refused for
// coming from another address than the server's: shown in the log whether
// or not verbose lines are.
inline constexpr auto kRefusedDataConnection = "Refused a data connection from ";

class FTPStatusClass {
public:
    explicit FTPStatusClass(FTPSessionClass* session);
    virtual ~FTPStatusClass() = default;
    FTPStatusClass(const FTPStatusClass&) = delete;
    FTPStatusClass& operator=(const FTPStatusClass&) = delete;

    virtual void Error_FTP(const QString& message);
    virtual void Progress_FTP(qint64 count);
    virtual void Successful_FTP(const QString& message);
    virtual void Response_FTP(const QString& line);
    virtual QString FormatBytes(qint64 count);
    virtual void Status_FTP(const QString& text);

    // The session that reports; not owned.
    FTPSessionClass* Session = nullptr;
};
