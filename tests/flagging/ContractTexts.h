#pragma once

// The texts the derivatives and the commodity flagging send for one contract over every trade date, each
// written out once as the documentation gives it. The key is already quoted; "@qty@" stands for the rowid
// of the row of that quantity (withRowIds).

#include <QStringList>

namespace brenvik::test::flagging {

struct ContractTexts {
    QString T;                                // the table
    QString client = QStringLiteral("C01");   // quoted
    QString tag = QStringLiteral("01-04-2022" // the report tag
                                 "-"
                                 "30-04-2022");

    // The statements for one trade date write two blanks before "and OPTIONTYPE".
    QString key(const char* beforeOptionType = "' and OPTIONTYPE='") const {
        return client +
               "' and securityname='"
               "ABC" +
               beforeOptionType +
               "CE"
               "' AND STRIKEPRICE='"
               "500";
    }
    QString buyTotal() const {
        return "select NVL(sum(abs(trn_qty)),0) from SYSADM." + T +
               " where "
               " trn_qty>0 and clientcode='" +
               key() + "'   and jdflag1 IS NULL   ";
    }
    QString sellTotal() const {
        return " select NVL(sum(abs(trn_qty)),0) from SYSADM." + T +
               " where "
               " trn_qty<0 and clientcode='" +
               key() + "'   and jdflag1 IS NULL ";
    }
    QString legs(const char* sign) const {
        return " select rowid,trn_qty from SYSADM." + T + " where " + " trn_qty" + sign +
               "0 and clientcode='" + key() +
               "'  and jdflag1 IS NULL "
               " order by TRade_DATE ";
    }
    // The four queries every call sends first.
    QStringList queries() const { return {buyTotal(), legs(">"), sellTotal(), legs("<")}; }

    QString buysOnly() const { // U1
        return " update SYSADM." + T + " set jdflag1='DL' where clientcode='" + key() +
               "'   and jdflag1 IS NULL ";
    }
    QString sellsOnly() const { // U2
        return "update SYSADM." + T + " set jdflag1='DL' where clientcode='" + key() +
               "'    and jdflag1 IS NULL ";
    }
    QString equalTotals() const { // U3
        return "update SYSADM." + T + " set jdflag1='NN' where clientcode='" + key() +
               "'   and jdflag1 IS NULL ";
    }
    QString sellsWhole() const { // U4, buys larger
        return "update SYSADM." + T + " set jdflag1='NN' where clientcode='" + key() +
               "' and trn_qty<0     and jdflag1 IS NULL ";
    }
    QString buysWhole() const { // U5, sells larger
        return "update SYSADM." + T + " set jdflag1='NN' where clientcode='" + key() +
               "' and trn_qty>0     and jdflag1 IS NULL ";
    }
    QString legWhole(const QString& rowId) const { // W1
        return "update SYSADM." + T + " set jdflag1='NN' where rowid='" + rowId + "'";
    }
    QString cutBuy(const QString& part, const QString& rowId) const { // W2
        return "update SYSADM." + T + " set jdflag1='NN',trn_qty=" + part + "  where rowid='" + rowId + "'";
    }
    QString cutSell(const QString& part, const QString& rowId) const { // W3
        return " update SYSADM." + T + " set jdflag1='NN',trn_qty=" + part + " where rowid='" + rowId + "'";
    }
    QString buysOpen() const { // R1
        return "update SYSADM." + T + " set jdflag1='DL' where clientcode='" + key() +
               "' and trn_qty>0 and jdflag1 is null   and jdflag1 IS NULL ";
    }
    QString sellsOpen() const { // R2
        return " update SYSADM." + T + " set jdflag1='DL' where clientcode='" + key() +
               "' and trn_qty<0 and jdflag1 is null     and jdflag1 IS NULL ";
    }

    // A split's insert: the remainder row of 'rowId' with 'quantity'; the segment's splits differ in the
    // columns they name, the repdate piece and the flag piece they copy.
    QString split(const QString& columns, const QString& repdate, const QString& copied,
                  const QString& quantity, const QString& rowId) const {
        return " insert into SYSADM." + T +
               "(REPDATE,securityname,trade_date,clientcode,trn_slno,trn_qty,"
               " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE," +
               columns + " select '" + tag + repdate + quantity +
               ","
               " tradeprice,netprice,SYMBOL,EXPIRYDATE,INSTRUMENT_TYPE," +
               copied + " From SYSADM." + T + " where rowid='" + rowId + "'";
    }
};

} // namespace brenvik::test::flagging
