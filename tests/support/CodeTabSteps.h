#pragma once

// Steps of the code tab's flows that several tests take: logging in, renting as the user does, and reading the task
// file back.
#include "ClientFixture.h"

#include "core/AppPaths.h"
#include "extract/structutil.h"
#include "numbers/TaskStore.h"
#include "numbers/framecode.h"
#include "numbers/frmmobtask.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

constexpr auto OtherUser = "other";
constexpr auto OtherPassword = "other123";
const QString Keys = QStringLiteral("验证码,校检码,激活码");

// A second account of the service, "other", with room for five numbers.
inline void AddOther(TClientFixture& f) {
    TDemoAccount other;
    other.user = OtherUser;
    other.password = OtherPassword;
    other.balance = 10;
    other.numberLimit = 5;
    f.server.Model().AddAccount(other);
}

inline Tfrmcode* Code(TClientFixture& f) {
    return f.Code();
}

// Starts the client over the fixture's folder and logs the demo user in; the settings the first start saves at its
// login (poll every second, extraction on) are what later starts read.
inline bool Start(TClientFixture& f) {
    f.Create();
    f.Context().SysInfo.SetGetCodeTime(1);
    f.Context().SysInfo.SetGetKey(Keys);
    f.Context().SysInfo.AutoGetCode = true;
    return LogIn(f);
}

inline bool Restart(TClientFixture& f) {
    f.Destroy();
    return Start(f);
}

inline bool LogInAs(TClientFixture& f, const char* user, const char* pwd) {
    fmlogin->edtusers->setText(QString::fromLatin1(user));
    fmlogin->edtpwd->setText(QString::fromLatin1(pwd));
    fmlogin->btnlogin->click();
    return QTest::qWaitFor([&f] { return f.Context().FavProLoaded && !fmlogin && !f.InputBlocked(); }, 10000);
}

// Rents count numbers of the demo user's first favourite, a receive-only project, as the user does.
inline bool Rent(TClientFixture& f, int count, bool lock = false) {
    Tfrmcode* code = Code(f);
    const qsizetype before = code->Tasks().size();
    Named<QComboBox>(code, "cbopro")->setCurrentIndex(1);
    emit Named<QComboBox>(code, "cbopro")->activated(1);
    Named<QCheckBox>(code, "chklock")->setChecked(lock);
    Named<QLineEdit>(code, "edtnum")->setText(QString::number(count));
    Named<QPushButton>(code, "btnget")->click();
    return QTest::qWaitFor([&] { return code->Tasks().size() == before + count && !f.InputBlocked(); }, 5000);
}

// The task file of user on the fixture's service, whichever of its servers was chosen.
inline QString TaskService() {
    return TaskServiceKey(ClientSettings.servers);
}

inline QString TaskPath(TClientFixture& f, const QString& user = QStringLiteral("demo")) {
    Q_UNUSED(f);
    return DataDir() + TaskFileName(user, TaskService());
}

inline QList<TStoredTask> Stored(TClientFixture& f, const QString& user = QStringLiteral("demo")) {
    QFile file(TaskPath(f, user));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseTaskFile(file.readAll(), user, TaskService()).Tasks;
}

inline QStringList Mobiles(const QList<Tframemob*>& tasks) {
    QStringList list;
    for (const Tframemob* t : tasks)
        list << t->edtmob->text();
    return list;
}

inline QStringList Mobiles(const QList<TStoredTask>& tasks) {
    QStringList list;
    for (const TStoredTask& t : tasks)
        list << t.Mobile;
    return list;
}

inline QStringList Codes(const Tframemob* task) {
    QStringList list;
    for (const QLabel* l : task->CodeLabels())
        list << l->text().trimmed();
    return list;
}

inline QStringList PollTargets(TClientFixture& f, const QString& mobile) {
    QStringList list;
    for (const auto& r : f.server.Requests())
        if (r.Param("action") == "getVcodeAndHoldMobilenum" && r.Param("mobile") == mobile.toStdString())
            list << QString::fromStdString(r.target);
    return list;
}

// The SMS the service holds for the number arrives now.
inline void DeliverNow(TClientFixture& f, const QString& mobile) {
    f.server.Model().WithData([&mobile](TDemoData& d) {
        for (TDemoRental& r : d.rentals)
            if (r.mobile == mobile.toStdString())
                for (TDemoSms& sms : r.sms)
                    sms.dueMs = 0;
    });
}

