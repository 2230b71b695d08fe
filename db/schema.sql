-- Schema of the archive database (embedded SQLite form).
--
-- Column order matters: several inserts name no columns and fill the columns by position
-- (lot tables, extra-file tables, page tables, page-row tables, the print log, the analysis
-- scratch tables). Keep the order below when changing a table.
-- Identity columns are INTEGER PRIMARY KEY AUTOINCREMENT, so that a number is never reused.
-- Statements are separated by a semicolon at the end of a line; no triggers.

-- ---------------------------------------------------------------------------------------
-- Members
-- ---------------------------------------------------------------------------------------

-- xpass holds an Argon2id string (crypto_pwhash_str), never a plain password.
CREATE TABLE c_member (
    xcode   INTEGER PRIMARY KEY AUTOINCREMENT,
    xname   TEXT,
    xid     TEXT,
    xpass   TEXT,
    xmark   TEXT,
    xtel    TEXT,
    xpower  INTEGER
);
CREATE INDEX ix_member_xid ON c_member (xid);
CREATE INDEX ix_member_xname ON c_member (xname);

-- ---------------------------------------------------------------------------------------
-- Code tables (read only for the program)
-- ---------------------------------------------------------------------------------------

CREATE TABLE c_umgu (
    xcode     INTEGER PRIMARY KEY,
    umguname  TEXT
);
CREATE INDEX ix_umgu_name ON c_umgu (umguname);

-- Five-digit village code without a leading zero, kept as text.
CREATE TABLE c_zipcode (
    xcode       TEXT PRIMARY KEY,
    umgucode    INTEGER,
    ridongname  TEXT
);
CREATE INDEX ix_zipcode_umgu ON c_zipcode (umgucode, ridongname);

CREATE TABLE c_gubun1 (
    code1  INTEGER PRIMARY KEY,
    name1  TEXT
);

CREATE TABLE c_gubun2 (
    code1  INTEGER,
    code2  INTEGER PRIMARY KEY,
    name2  TEXT
);
CREATE INDEX ix_gubun2_code1 ON c_gubun2 (code1);

CREATE TABLE c_gubun3 (
    code2  INTEGER,
    code3  INTEGER PRIMARY KEY,
    name3  TEXT
);
CREATE INDEX ix_gubun3_code2 ON c_gubun3 (code2);

CREATE TABLE c_ckkind (
    xcode  INTEGER PRIMARY KEY,
    xname  TEXT
);

CREATE TABLE c_hzkind (
    xcode  INTEGER PRIMARY KEY,
    xname  TEXT
);

CREATE TABLE c_idnkind (
    xcode  INTEGER PRIMARY KEY,
    xname  TEXT
);

CREATE TABLE c_idngubun (
    xcode  INTEGER PRIMARY KEY,
    xname  TEXT
);

CREATE TABLE c_bbkind (
    xcode  INTEGER PRIMARY KEY,
    xname  TEXT
);

CREATE TABLE c_bbgubun (
    xcode  INTEGER PRIMARY KEY,
    xname  TEXT
);

-- Two-character land-category code.
CREATE TABLE c_zimok (
    xcode  TEXT PRIMARY KEY,
    xname  TEXT
);

-- Special-act document kinds: the one kind table that users edit.
CREATE TABLE c_tjbkind (
    xcode  INTEGER PRIMARY KEY AUTOINCREMENT,
    xname  TEXT
);
CREATE INDEX ix_tjbkind_name ON c_tjbkind (xname);

-- ---------------------------------------------------------------------------------------
-- Print log (inserted by position)
-- ---------------------------------------------------------------------------------------

CREATE TABLE c_prnlog (
    pdate    TEXT,
    ptime    TEXT,
    xcode    INTEGER,
    xkind    INTEGER,
    zipcode  TEXT,
    san      INTEGER,
    juso1    INTEGER,
    juso2    INTEGER,
    fee      INTEGER,
    pnote    TEXT,
    xid      TEXT,
    ipaddr   TEXT
);

-- ---------------------------------------------------------------------------------------
-- Land-register cards: one row per face
-- ---------------------------------------------------------------------------------------

CREATE TABLE c_cardfile (
    xbun   INTEGER PRIMARY KEY AUTOINCREMENT,
    xcode  TEXT,
    gubun  INTEGER,
    juso1  TEXT,
    juso2  TEXT,
    juso3  TEXT,
    frck   INTEGER,
    path   TEXT,
    name   TEXT
);
CREATE INDEX ix_cardfile_lot ON c_cardfile (xcode, juso1, juso2);
-- The digitisation analysis counts faces by classification, village and side from these indexes
-- alone: the first for its counts per classification, the second in its village order (a server
-- then reads the groups in order rather than scanning the table and sorting).
CREATE INDEX ix_cardfile_gubun ON c_cardfile (gubun, xcode, frck);
CREATE INDEX ix_cardfile_village ON c_cardfile (xcode, gubun, frck);
CREATE INDEX ix_cardfile_frck ON c_cardfile (frck);
CREATE UNIQUE INDEX ux_cardfile_file ON c_cardfile (path, name);
CREATE INDEX ix_cardfile_lotnum ON c_cardfile (xcode, (CAST(COALESCE(NULLIF(juso1, ''), '0') AS INTEGER)), (CAST(COALESCE(NULLIF(juso2, ''), '0') AS INTEGER)));

-- ---------------------------------------------------------------------------------------
-- Map sheets: survey-result maps (ck), detailed-survey master maps (wd),
-- cadastral and forest maps (zi)
-- ---------------------------------------------------------------------------------------

CREATE TABLE c_ckfile (
    xbun    INTEGER PRIMARY KEY AUTOINCREMENT,
    xdate   TEXT,
    xkind   INTEGER,
    xscale  INTEGER,
    doho    TEXT,
    ltx     TEXT,
    lty     TEXT,
    rtx     TEXT,
    rty     TEXT,
    rbx     TEXT,
    rby     TEXT,
    lbx     TEXT,
    lby     TEXT,
    remark  TEXT,
    path    TEXT,
    name    TEXT,
    iuser   INTEGER,
    idate   TEXT,
    itime   TEXT
);
-- The digitisation analysis counts the maps of each year (their names) from this index alone.
CREATE INDEX ix_ckfile_xdate ON c_ckfile (xdate, xkind, name);
CREATE UNIQUE INDEX ix_ckfile_file ON c_ckfile (path, name);
CREATE INDEX ix_ckfile_iuser ON c_ckfile (iuser, idate);

CREATE TABLE c_ckjuso (
    xbun   INTEGER,
    xcode  TEXT,
    san    INTEGER,
    juso1  TEXT,
    juso2  TEXT,
    zimok  TEXT,
    xv     INTEGER,
    yv     INTEGER
);
CREATE INDEX ix_ckjuso_xbun ON c_ckjuso (xbun);
CREATE INDEX ix_ckjuso_lot ON c_ckjuso (xcode, san, juso1, juso2);

CREATE TABLE c_ckextfile (
    xbun  INTEGER,
    kind  INTEGER,
    name  TEXT
);
CREATE INDEX ix_ckextfile_xbun ON c_ckextfile (xbun);
CREATE UNIQUE INDEX ux_ckextfile_file ON c_ckextfile (xbun, name);

CREATE TABLE c_wdfile (
    xbun    INTEGER PRIMARY KEY AUTOINCREMENT,
    xdate   TEXT,
    xkind   INTEGER,
    xscale  INTEGER,
    doho    TEXT,
    ltx     TEXT,
    lty     TEXT,
    rtx     TEXT,
    rty     TEXT,
    rbx     TEXT,
    rby     TEXT,
    lbx     TEXT,
    lby     TEXT,
    remark  TEXT,
    path    TEXT,
    name    TEXT,
    iuser   INTEGER,
    idate   TEXT,
    itime   TEXT
);
CREATE INDEX ix_wdfile_xdate ON c_wdfile (xdate, xkind);
CREATE UNIQUE INDEX ix_wdfile_file ON c_wdfile (path, name);
CREATE INDEX ix_wdfile_iuser ON c_wdfile (iuser, idate);

CREATE TABLE c_wdjuso (
    xbun   INTEGER,
    xcode  TEXT,
    san    INTEGER,
    juso1  TEXT,
    juso2  TEXT,
    zimok  TEXT,
    xv     INTEGER,
    yv     INTEGER
);
CREATE INDEX ix_wdjuso_xbun ON c_wdjuso (xbun);
CREATE INDEX ix_wdjuso_lot ON c_wdjuso (xcode, san, juso1, juso2);

CREATE TABLE c_wdextfile (
    xbun  INTEGER,
    kind  INTEGER,
    name  TEXT
);
CREATE INDEX ix_wdextfile_xbun ON c_wdextfile (xbun);
CREATE UNIQUE INDEX ux_wdextfile_file ON c_wdextfile (xbun, name);

CREATE TABLE c_zifile (
    xbun    INTEGER PRIMARY KEY AUTOINCREMENT,
    doho    INTEGER,
    xscale  INTEGER,
    ltx     TEXT,
    lty     TEXT,
    rtx     TEXT,
    rty     TEXT,
    lbx     TEXT,
    lby     TEXT,
    rbx     TEXT,
    rby     TEXT,
    remark  TEXT,
    fpath   TEXT,
    fname   TEXT,
    iuser   INTEGER,
    idate   TEXT,
    itime   TEXT
);
CREATE INDEX ix_zifile_file ON c_zifile (fpath, fname, iuser);
CREATE UNIQUE INDEX ux_zifile_file ON c_zifile (fpath, fname);
CREATE INDEX ix_zifile_iuser ON c_zifile (iuser, idate);

-- juso1 and juso2 are integers here (0 = no sub-number).
CREATE TABLE c_zijuso (
    xbun   INTEGER,
    xcode  TEXT,
    san    INTEGER,
    juso1  INTEGER,
    juso2  INTEGER,
    zimok  TEXT,
    xv     INTEGER,
    yv     INTEGER
);
CREATE INDEX ix_zijuso_xbun ON c_zijuso (xbun);
CREATE INDEX ix_zijuso_lot ON c_zijuso (xcode, san, juso1, juso2);

-- ---------------------------------------------------------------------------------------
-- Bound documents: land-movement resolutions (idn), replotting plans (hz),
-- special-act guarantee documents (tjb), non-corporate registers (bb)
-- ---------------------------------------------------------------------------------------

-- Book tables: xcode is generated; the new number is read back by regcode.
CREATE TABLE c_idnbook (
    xcode    INTEGER PRIMARY KEY AUTOINCREMENT,
    sdate    TEXT,
    kname    TEXT,
    bname    TEXT,
    regcode  TEXT,
    iuser    INTEGER,
    idate    TEXT,
    itime    TEXT
);
CREATE INDEX ix_idnbook_regcode ON c_idnbook (regcode);
CREATE INDEX ix_idnbook_sdate ON c_idnbook (sdate);
CREATE INDEX ix_idnbook_iuser ON c_idnbook (iuser, idate);

CREATE TABLE c_bbbook (
    xcode    INTEGER PRIMARY KEY AUTOINCREMENT,
    sdate    TEXT,
    kname    TEXT,
    bname    TEXT,
    regcode  TEXT,
    iuser    INTEGER,
    idate    TEXT,
    itime    TEXT
);
CREATE INDEX ix_bbbook_regcode ON c_bbbook (regcode);
CREATE INDEX ix_bbbook_sdate ON c_bbbook (sdate);
CREATE INDEX ix_bbbook_iuser ON c_bbbook (iuser, idate);

CREATE TABLE c_tjbbook (
    xcode    INTEGER PRIMARY KEY AUTOINCREMENT,
    sdate    TEXT,
    kname    TEXT,
    scode    INTEGER,
    bname    TEXT,
    regcode  TEXT,
    iuser    INTEGER,
    idate    TEXT,
    itime    TEXT
);
CREATE INDEX ix_tjbbook_regcode ON c_tjbbook (regcode);
CREATE INDEX ix_tjbbook_sdate ON c_tjbbook (sdate);
CREATE INDEX ix_tjbbook_iuser ON c_tjbbook (iuser, idate);

CREATE TABLE c_hzbook (
    xcode    INTEGER PRIMARY KEY AUTOINCREMENT,
    sdate    TEXT,
    edate    TEXT,
    zname    TEXT,
    xarea    REAL,
    jbct     INTEGER,
    jact     INTEGER,
    obct     INTEGER,
    oact     INTEGER,
    regcode  TEXT,
    iuser    INTEGER,
    idate    TEXT,
    itime    TEXT
);
CREATE INDEX ix_hzbook_regcode ON c_hzbook (regcode);
CREATE INDEX ix_hzbook_sdate ON c_hzbook (sdate);
CREATE INDEX ix_hzbook_iuser ON c_hzbook (iuser, idate);

-- Page tables: one row per page, keyed by (xcode, fcode) (unique: two clients never store one
-- page number twice); kind 0 waits for classification.
CREATE TABLE c_idnfile (
    xcode  INTEGER,
    fcode  INTEGER,
    xkind  INTEGER,
    gkind  INTEGER,
    path   TEXT,
    name   TEXT
);
CREATE UNIQUE INDEX ux_idnfile_page ON c_idnfile (xcode, fcode);
CREATE INDEX ix_idnfile_xkind ON c_idnfile (xkind, xcode);
CREATE UNIQUE INDEX ux_idnfile_file ON c_idnfile (path, name);

CREATE TABLE c_hzfile (
    xcode   INTEGER,
    fcode   INTEGER,
    xkind   INTEGER,
    zcode1  INTEGER,
    zcode2  INTEGER,
    ct1     INTEGER,
    ct2     INTEGER,
    path    TEXT,
    name    TEXT
);
CREATE UNIQUE INDEX ux_hzfile_page ON c_hzfile (xcode, fcode);
CREATE INDEX ix_hzfile_xkind ON c_hzfile (xkind, xcode);
CREATE UNIQUE INDEX ux_hzfile_file ON c_hzfile (path, name);

-- The kind comes before the receipt number, as in the other page tables: a page added later
-- by position (book, page, kind, 0, folder, name) is stored with its chosen kind and receipt
-- number 0, not with the kind code as its receipt number.
CREATE TABLE c_tjbfile (
    xcode  INTEGER,
    fcode  INTEGER,
    xkind  INTEGER,
    jcode  INTEGER,
    fpath  TEXT,
    fname  TEXT
);
CREATE UNIQUE INDEX ux_tjbfile_page ON c_tjbfile (xcode, fcode);
CREATE INDEX ix_tjbfile_xkind ON c_tjbfile (xkind, xcode);
CREATE UNIQUE INDEX ux_tjbfile_file ON c_tjbfile (fpath, fname);

CREATE TABLE c_bbfile (
    xcode  INTEGER,
    fcode  INTEGER,
    bkind  INTEGER,
    fpath  TEXT,
    fname  TEXT
);
CREATE UNIQUE INDEX ux_bbfile_page ON c_bbfile (xcode, fcode);
CREATE INDEX ix_bbfile_bkind ON c_bbfile (bkind, xcode);
CREATE UNIQUE INDEX ux_bbfile_file ON c_bbfile (fpath, fname);

-- Rows that hang on a page (inserted by position).
CREATE TABLE c_idnbefor (
    xcode    INTEGER,
    fcode    INTEGER,
    zipcode  TEXT,
    san      INTEGER,
    juso1    INTEGER,
    juso2    INTEGER
);
CREATE INDEX ix_idnbefor_page ON c_idnbefor (xcode, fcode);
CREATE INDEX ix_idnbefor_lot ON c_idnbefor (zipcode, san, juso1, juso2);

CREATE TABLE c_idnafter (
    xcode    INTEGER,
    fcode    INTEGER,
    zipcode  TEXT,
    san      INTEGER,
    juso1    INTEGER,
    juso2    INTEGER
);
CREATE INDEX ix_idnafter_page ON c_idnafter (xcode, fcode);
CREATE INDEX ix_idnafter_lot ON c_idnafter (zipcode, san, juso1, juso2);

CREATE TABLE c_idnown (
    xcode  INTEGER,
    fcode  INTEGER,
    oname  TEXT,
    oreg   TEXT
);
CREATE INDEX ix_idnown_page ON c_idnown (xcode, fcode);
CREATE INDEX ix_idnown_oname ON c_idnown (oname);

CREATE TABLE c_hzbefor (
    xcode    INTEGER,
    fcode    INTEGER,
    zipcode  TEXT,
    san      INTEGER,
    juso1    INTEGER,
    juso2    INTEGER
);
CREATE INDEX ix_hzbefor_page ON c_hzbefor (xcode, fcode);
CREATE INDEX ix_hzbefor_lot ON c_hzbefor (zipcode, san, juso1, juso2);

CREATE TABLE c_hzafter (
    xcode    INTEGER,
    fcode    INTEGER,
    zipcode  TEXT,
    san      INTEGER,
    juso1    INTEGER,
    juso2    INTEGER
);
CREATE INDEX ix_hzafter_page ON c_hzafter (xcode, fcode);
CREATE INDEX ix_hzafter_lot ON c_hzafter (zipcode, san, juso1, juso2);

CREATE TABLE c_hzown (
    xcode  INTEGER,
    fcode  INTEGER,
    oname  TEXT,
    oreg   TEXT
);
CREATE INDEX ix_hzown_page ON c_hzown (xcode, fcode);
CREATE INDEX ix_hzown_oname ON c_hzown (oname);

CREATE TABLE c_tjbjuso (
    xcode    INTEGER,
    fcode    INTEGER,
    zipcode  TEXT,
    san      INTEGER,
    juso1    INTEGER,
    juso2    INTEGER
);
CREATE INDEX ix_tjbjuso_page ON c_tjbjuso (xcode, fcode);
CREATE INDEX ix_tjbjuso_lot ON c_tjbjuso (zipcode, san, juso1, juso2);

CREATE TABLE c_tjbbefor (
    xcode    INTEGER,
    fcode    INTEGER,
    zipcode  TEXT,
    san      INTEGER,
    juso1    INTEGER,
    juso2    INTEGER
);
CREATE INDEX ix_tjbbefor_page ON c_tjbbefor (xcode, fcode);
CREATE INDEX ix_tjbbefor_lot ON c_tjbbefor (zipcode, san, juso1, juso2);

CREATE TABLE c_tjbafter (
    xcode    INTEGER,
    fcode    INTEGER,
    zipcode  TEXT,
    san      INTEGER,
    juso1    INTEGER,
    juso2    INTEGER
);
CREATE INDEX ix_tjbafter_page ON c_tjbafter (xcode, fcode);
CREATE INDEX ix_tjbafter_lot ON c_tjbafter (zipcode, san, juso1, juso2);

-- Owner rows of special-act pages: filled from outside the program, kept in step with pages.
CREATE TABLE c_tjbown (
    xcode  INTEGER,
    fcode  INTEGER,
    oname  TEXT,
    oreg   TEXT
);
CREATE INDEX ix_tjbown_page ON c_tjbown (xcode, fcode);

CREATE TABLE c_bbinfor (
    xcode   INTEGER,
    fcode   INTEGER,
    bdate   TEXT,
    bname   TEXT,
    bid     TEXT,
    bgubun  INTEGER
);
CREATE INDEX ix_bbinfor_page ON c_bbinfor (xcode, fcode);
CREATE INDEX ix_bbinfor_bname ON c_bbinfor (bname);

-- ---------------------------------------------------------------------------------------
-- Scratch tables of the digitisation analysis (emptied and refilled by each run;
-- inserted by position)
-- ---------------------------------------------------------------------------------------

CREATE TABLE c_azck (
    xdate   TEXT,
    xcount  INTEGER
);

CREATE TABLE c_azcard (
    xcode   TEXT,
    gubun   INTEGER,
    xres    INTEGER,
    xcount  INTEGER
);
