/*
 * Builds one c_prnlog row from the clock, the page's kind name, the lot search and the login, then
 * inserts it with twelve named parameters on the data module's shared statement query, which is
 * closed and cleared before the statement is added.
 */
#include "viewer/print_log.h"

#include "core/mainstate.h"
#include "core/module.h"
#include "common/c8lib.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace rz {

TPrnLogRow MakePrnLogRow(int book, const QString& kindName, const TLotSearch& lot, int fee,
                         const QString& note)
{
    TPrnLogRow r;
    // Date and time come from two separate clock readings.
    r.pdate = Now().toString(QStringLiteral("yyyyMMdd"));
    r.ptime = Now().toString(QStringLiteral("HHmmss"));
    r.xcode = book;
    r.xkind = GetHzKindCode(kindName);
    // Off the lot tab, zipcode stays empty and san, juso1 and juso2 stay 0.
    if (lot.onLotTab) {
        r.zipcode = lot.zipcode;
        r.san = lot.san ? 1 : 0;
        // An empty number box (a lot without sub-number) is 0: the page has been printed and
        // its row must not be lost to a conversion error.
        r.juso1 = lot.juso1.trimmed().isEmpty() ? 0 : StrToInt(lot.juso1);
        r.juso2 = lot.juso2.trimmed().isEmpty() ? 0 : StrToInt(lot.juso2);
    }
    r.fee = fee;
    r.pnote = note;
    // With main null, the row gets an empty login id.
    r.xid = main ? main->FUserId : QString();
    r.ipaddr = GetLocalIP();
    return r;
}

void InsertPrnLog(const TPrnLogRow& r)
{
    Query& q = module->ExeQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("insert into c_prnlog (pdate, ptime, xcode, xkind, zipcode, san, "
                             "juso1, juso2, fee, pnote, xid, ipaddr) "));
    q.AddLine(QStringLiteral(" values (:aa, :bb, :cc, :dd, :ee, :ff, :gg, :hh, :ii, :jj, :kk, :ll)"));
    // Parameters :aa to :ll bind in column order, pdate to ipaddr.
    q.Param(QStringLiteral("aa"), r.pdate);
    q.Param(QStringLiteral("bb"), r.ptime);
    q.Param(QStringLiteral("cc"), r.xcode);
    q.Param(QStringLiteral("dd"), r.xkind);
    q.Param(QStringLiteral("ee"), r.zipcode);
    q.Param(QStringLiteral("ff"), r.san);
    q.Param(QStringLiteral("gg"), r.juso1);
    q.Param(QStringLiteral("hh"), r.juso2);
    q.Param(QStringLiteral("ii"), r.fee);
    q.Param(QStringLiteral("jj"), r.pnote);
    q.Param(QStringLiteral("kk"), r.xid);
    q.Param(QStringLiteral("ll"), r.ipaddr);
    q.ExecSQL();
}

} // namespace rz
