// STAT and SYST on the logged-on connection. Their answer comes on the
// control connection; the data connection they set up carries nothing.

#include "ftp/FTPSessionClass.h"

using Step = FTPSessionClass::Step;
using Type = FTPSessionClass::SessionType;

// Sends only a NOOP; STAT itself goes out from QuerySteps, once the data connection is set up. If
// PrepareImmediate returns false, nothing is sent.
void FTPSessionClass::GetStatus()
{
    if (PrepareImmediate(Type::GetStatus))
        NextFTPStep(Step::Start, QStringLiteral("NOOP"), QStringLiteral("Send Get Status Command"));
}

void FTPSessionClass::GetSystemInfo()
{
    if (PrepareImmediate(Type::GetSystemInfo))
        NextFTPStep(Step::Start, QStringLiteral("NOOP"), QStringLiteral("Send Get System Info Command"));
}

void FTPSessionClass::ExecuteStatusSteps(const QString& line, int code) { QuerySteps(line, code, true); }
void FTPSessionClass::ExecuteSystemInfoSteps(const QString& line, int code) { QuerySteps(line, code, false); }

// Both queries share these steps: the reply in Start, whatever its code, begins the data set-up, a
// 200 in Next sends STAT or SYST, and that command's final reply ends the operation.
void FTPSessionClass::QuerySteps(const QString& line, int code, bool status)
{
    // A true return means the set-up has consumed this reply, so it must not reach the switch as
    // well.
    if (DataSetupStep(line, code, &FTPSessionClass::NextAfterSetup))
        return;
    const Step asked = status ? Step::Status : Step::System;
    switch (CurrentFTPStep) {
    case Step::Start:
        EnterDataSetup();
        return;
    case Step::Next:
        if (code != 200)
            ReplyError(line);
        else if (status)
            NextFTPStep(Step::Status, QStringLiteral("STAT"), QStringLiteral("Get System Status"));
        else
            NextFTPStep(Step::System, QStringLiteral("SYST"), QStringLiteral("Get system information."));
        return;
    case Step::Status:
    case Step::System:
        // A 150 or 125 is preliminary: the step stays and a later reply decides. Status then needs
        // 211 and System 215, so a 215 to STAT goes to ReplyError.
        if (CurrentFTPStep != asked)
            UnknownStep();
        else if (code == 150 || code == 125)
            return;
        else if (code == (status ? 211 : 215))
            Succeed(QStringLiteral("System information received."));
        else
            ReplyError(line);
        return;
    default:
        UnknownStep();
    }
}
