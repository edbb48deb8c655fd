-- Store database, SQLite form. Dates are texts "YYYY/MM/DD HH:MM:SS" in
-- columns of the DBDATE collation, which the program registers on every
-- connection, so they compare as dates against both date and day literals.
-- Quantities are floating point, amounts and prices exact decimals, and RNo
-- the row number the database assigns on insert.

-- Stock counts: one row per material per count (StoreID, SCDate).
CREATE TABLE MATRPT (
    RNo       INTEGER PRIMARY KEY AUTOINCREMENT,
    StoreID   VARCHAR(10),
    SCDate    DATETIME COLLATE DBDATE,
    SCFlag    VARCHAR(1),
    BBDate    DATETIME COLLATE DBDATE,
    MatName   VARCHAR(100),
    BBQty     DOUBLE PRECISION,
    InQty     DOUBLE PRECISION,
    SInQty    DOUBLE PRECISION,
    SOutQty   DOUBLE PRECISION,
    ScrapQty  DOUBLE PRECISION,
    SaleQty   DOUBLE PRECISION,
    SCQty     DOUBLE PRECISION,
    AdjustQty DOUBLE PRECISION,
    SOQty     DOUBLE PRECISION,
    Remark    VARCHAR(100),
    Price     NUMERIC(14,4),
    FileDate  DATETIME COLLATE DBDATE,
    UpdDate   DATETIME COLLATE DBDATE
);

-- Material master; materials are matched across tables by MatName.
CREATE TABLE MATLIST (
    RNo      INTEGER PRIMARY KEY AUTOINCREMENT,
    MatType  VARCHAR(20),
    MatNo    VARCHAR(20),
    MatName  VARCHAR(100),
    MatUnit  VARCHAR(10),
    MatPrice NUMERIC(14,4),
    Remark   VARCHAR(100),
    FileDate DATETIME COLLATE DBDATE,
    UpdDate  DATETIME COLLATE DBDATE
);

-- Material movements: purchases, transfers in and out, scrap.
CREATE TABLE MATIO (
    RNo      INTEGER PRIMARY KEY AUTOINCREMENT,
    OPDate   DATETIME COLLATE DBDATE,
    StoreID  VARCHAR(10),
    MatIONo  VARCHAR(20),
    MatNo    VARCHAR(20),
    MatType  VARCHAR(20),
    MatUnit  VARCHAR(10),
    MatPrice NUMERIC(14,4),
    MatName  VARCHAR(100),
    InQty    DOUBLE PRECISION,
    SInQty   DOUBLE PRECISION,
    SOutQty  DOUBLE PRECISION,
    ScrapQty DOUBLE PRECISION,
    Remark   VARCHAR(100),
    FileDate DATETIME COLLATE DBDATE,
    UpdDate  DATETIME COLLATE DBDATE
);

-- Material orders and deliveries to the stores.
CREATE TABLE MatOrder (
    RNo       INTEGER PRIMARY KEY AUTOINCREMENT,
    OrderDate DATETIME COLLATE DBDATE,
    OrderNo   VARCHAR(20),
    StoreID   VARCHAR(10),
    MatName   VARCHAR(100),
    Qty       DOUBLE PRECISION,
    Remark    VARCHAR(100),
    FileDate  DATETIME COLLATE DBDATE,
    UpdDate   DATETIME COLLATE DBDATE
);

-- System parameters by name.
CREATE TABLE xxPARAM (
    ParamID    VARCHAR(30) NOT NULL PRIMARY KEY,
    ParamValue VARCHAR(255),
    Remark     VARCHAR(255),
    FileDate   DATETIME COLLATE DBDATE,
    UpdDate    DATETIME COLLATE DBDATE
);

-- Activity log of the programs.
CREATE TABLE xxAPLOG (
    RNo      INTEGER PRIMARY KEY AUTOINCREMENT,
    UserID   VARCHAR(20),
    LoginWS  VARCHAR(20),
    ProgID   VARCHAR(20),
    ActionID VARCHAR(20),
    LogMsg   VARCHAR(500),
    Remark   VARCHAR(255),
    FileDate DATETIME COLLATE DBDATE
);

-- Code tables of the store system (pay types and others).
CREATE TABLE xxCode (
    CodeType VARCHAR(20),
    Code     VARCHAR(20),
    Dscp     VARCHAR(50),
    Remark   VARCHAR(100),
    FileDate DATETIME COLLATE DBDATE,
    UpdDate  DATETIME COLLATE DBDATE,
    PRIMARY KEY (CodeType, Code)
);

-- Daily check totals.
CREATE TABLE M_CHECK (
    RNo       INTEGER PRIMARY KEY AUTOINCREMENT,
    StoreID   VARCHAR(10),
    OPDate    DATETIME COLLATE DBDATE,
    UserID    VARCHAR(20),
    CustTotal INTEGER,
    OrderAmt  NUMERIC(14,2),
    Service   NUMERIC(14,2),
    Tax       NUMERIC(14,2),
    Discount  NUMERIC(14,2),
    CheckAmt  NUMERIC(14,2),
    CashAmt   NUMERIC(14,2),
    CardAmt   NUMERIC(14,2),
    SignAmt   NUMERIC(14,2),
    PPayAmt   NUMERIC(14,2),
    OtherAmt  NUMERIC(14,2),
    POSID     VARCHAR(10),
    Remark    VARCHAR(100),
    FileDate  DATETIME COLLATE DBDATE,
    UpdDate   DATETIME COLLATE DBDATE
);

-- Checks.
CREATE TABLE OCHECK (
    RNo         INTEGER PRIMARY KEY AUTOINCREMENT,
    StoreID     VARCHAR(10),
    OPDate      DATETIME COLLATE DBDATE,
    CheckDate   DATETIME COLLATE DBDATE,
    ShiftID     VARCHAR(10),
    ShiftName   VARCHAR(20),
    CheckNo     VARCHAR(20),
    BillTime    DATETIME COLLATE DBDATE,
    OrderAmt    NUMERIC(14,2),
    Service     NUMERIC(14,2),
    Discount    NUMERIC(14,2),
    Tax         NUMERIC(14,2),
    CheckAmt    NUMERIC(14,2),
    CashAmt     NUMERIC(14,2),
    PayType     VARCHAR(10),
    PayAmt1     NUMERIC(14,2),
    PayAmt2     NUMERIC(14,2),
    PayAmt3     NUMERIC(14,2),
    PayAmt4     NUMERIC(14,2),
    CustNo      VARCHAR(20),
    VIPNo       VARCHAR(20),
    CustTotal   INTEGER,
    CustCount01 INTEGER,
    CustCount02 INTEGER,
    CustCount03 INTEGER,
    CustCount04 INTEGER,
    ServID      VARCHAR(20),
    UserID      VARCHAR(20),
    POSID       VARCHAR(10),
    DeductAmt   NUMERIC(14,2),
    DelMark     VARCHAR(1),
    Remark      VARCHAR(100),
    FileDate    DATETIME COLLATE DBDATE,
    UpdDate     DATETIME COLLATE DBDATE
);

-- Order heads.
CREATE TABLE ORDERH (
    RNo         INTEGER PRIMARY KEY AUTOINCREMENT,
    StoreID     VARCHAR(10),
    OPDate      DATETIME COLLATE DBDATE,
    OrderPID    VARCHAR(20),
    OrderDate   DATETIME COLLATE DBDATE,
    AreaNo      VARCHAR(10),
    TblNo       VARCHAR(10),
    TblName     VARCHAR(20),
    TblSeq      INTEGER,
    OrderAmt    NUMERIC(14,2),
    CheckNo     VARCHAR(20),
    BillTime    DATETIME COLLATE DBDATE,
    CustTotal   INTEGER,
    CustCount01 INTEGER,
    CustCount02 INTEGER,
    CustCount03 INTEGER,
    CustCount04 INTEGER,
    ServID      VARCHAR(20),
    UserID      VARCHAR(20),
    Remark      VARCHAR(100),
    POSID       VARCHAR(10),
    FileDate    DATETIME COLLATE DBDATE,
    UpdDate     DATETIME COLLATE DBDATE
);

-- Order items.
CREATE TABLE ORDERI (
    RNo         INTEGER PRIMARY KEY AUTOINCREMENT,
    StoreID     VARCHAR(10),
    OPDate      DATETIME COLLATE DBDATE,
    OrderDate   DATETIME COLLATE DBDATE,
    OrderPID    VARCHAR(20),
    OrderTime   DATETIME COLLATE DBDATE,
    TblName     VARCHAR(20),
    TblSeq      INTEGER,
    TypeNo      VARCHAR(10),
    ListNo      VARCHAR(10),
    ItemName    VARCHAR(50),
    ItemType    VARCHAR(10),
    Price       NUMERIC(14,4),
    Qty         DOUBLE PRECISION,
    Amt         NUMERIC(14,2),
    PriceType   VARCHAR(10),
    PriceCap    VARCHAR(20),
    KPort       VARCHAR(10),
    POSID       VARCHAR(10),
    DelMark     VARCHAR(1),
    KPMark      VARCHAR(1),
    Remark      VARCHAR(100),
    RefCheckNo  VARCHAR(20),
    OrderUserID VARCHAR(20),
    ItemCode    VARCHAR(20),
    KSMark      VARCHAR(1),
    ServType    VARCHAR(10),
    RefKPType   VARCHAR(10),
    FileDate    DATETIME COLLATE DBDATE,
    UpdDate     DATETIME COLLATE DBDATE
);

-- Invoices.
CREATE TABLE INVOICE (
    RNo      INTEGER PRIMARY KEY AUTOINCREMENT,
    StoreID  VARCHAR(10),
    OPDate   DATETIME COLLATE DBDATE,
    CheckNo  VARCHAR(20),
    InvMonth VARCHAR(6),
    InvDate  DATETIME COLLATE DBDATE,
    InvType  VARCHAR(10),
    InvNo    VARCHAR(20),
    BNo      VARCHAR(20),
    SCharge  NUMERIC(14,2),
    InvAmt   NUMERIC(14,2),
    DelMark  VARCHAR(1),
    UserID   VARCHAR(20),
    POSID    VARCHAR(10),
    Remark   VARCHAR(100),
    CardType VARCHAR(10),
    FileDate DATETIME COLLATE DBDATE,
    UpdDate  DATETIME COLLATE DBDATE
);

-- Cash slips.
CREATE TABLE M_SLIP (
    RNo       INTEGER PRIMARY KEY AUTOINCREMENT,
    StoreID   VARCHAR(10),
    SlipDate  DATETIME COLLATE DBDATE,
    SlipType  VARCHAR(10),
    SlipNo    VARCHAR(20),
    SlipItem  VARCHAR(50),
    SlipCode  VARCHAR(20),
    Amt       NUMERIC(14,2),
    UserID    VARCHAR(20),
    UPdUserID VARCHAR(20),
    Remark    VARCHAR(100),
    FileDate  DATETIME COLLATE DBDATE,
    UpdDate   DATETIME COLLATE DBDATE
);

-- Production counts.
CREATE TABLE PRODRPT (
    RNo       INTEGER PRIMARY KEY AUTOINCREMENT,
    StoreID   VARCHAR(10),
    ProdDate  DATETIME COLLATE DBDATE,
    ItemName  VARCHAR(50),
    BBQty     DOUBLE PRECISION,
    Qty       DOUBLE PRECISION,
    InQty     DOUBLE PRECISION,
    OutQty    DOUBLE PRECISION,
    TQty      DOUBLE PRECISION,
    ODQty     DOUBLE PRECISION,
    GQty      DOUBLE PRECISION,
    SaleQty   DOUBLE PRECISION,
    PCQty     DOUBLE PRECISION,
    PCAmt     NUMERIC(14,2),
    Remark    VARCHAR(100),
    AdjustQty DOUBLE PRECISION,
    Price     NUMERIC(14,4),
    SaleAmt   NUMERIC(14,2),
    FileDate  DATETIME COLLATE DBDATE,
    UpdDate   DATETIME COLLATE DBDATE
);

-- Production items.
CREATE TABLE PRODI (
    RNo       INTEGER PRIMARY KEY AUTOINCREMENT,
    StoreID   VARCHAR(10),
    OPDate    DATETIME COLLATE DBDATE,
    ProdID    VARCHAR(20),
    ProdTime  DATETIME COLLATE DBDATE,
    ListNo    VARCHAR(10),
    ItemName  VARCHAR(50),
    TypeNo    VARCHAR(10),
    ItemCode  VARCHAR(20),
    ItemType  VARCHAR(10),
    Price     NUMERIC(14,4),
    Qty       DOUBLE PRECISION,
    Amt       NUMERIC(14,2),
    PriceType VARCHAR(10),
    PriceCap  VARCHAR(20),
    Remark    VARCHAR(100),
    POSID     VARCHAR(10),
    FileDate  DATETIME COLLATE DBDATE,
    UpdDate   DATETIME COLLATE DBDATE
);

-- Member card transactions.
CREATE TABLE VCardLog (
    RNo        INTEGER PRIMARY KEY AUTOINCREMENT,
    TxnDept    VARCHAR(20),
    TxnType    VARCHAR(10),
    CardNo     VARCHAR(30),
    TxnDate    DATETIME COLLATE DBDATE,
    TxnAmt     NUMERIC(14,2),
    TxnPoint   NUMERIC(14,2),
    RefCheckNo VARCHAR(20),
    POSID      VARCHAR(10),
    UserID     VARCHAR(20),
    Remark     VARCHAR(100),
    FileDate   DATETIME COLLATE DBDATE
);

-- Ticket batches.
CREATE TABLE TK_H (
    RNo         INTEGER PRIMARY KEY AUTOINCREMENT,
    CSNO        VARCHAR(20),
    TKBatch     VARCHAR(20),
    TKType      VARCHAR(10),
    TKDscp      VARCHAR(50),
    TKNoB       VARCHAR(20),
    TKNoE       VARCHAR(20),
    TKDateS     DATETIME COLLATE DBDATE,
    StoreID     VARCHAR(10),
    TKValidDate DATETIME COLLATE DBDATE,
    TKCount     INTEGER,
    TKPrice     NUMERIC(14,4),
    TKAmt       NUMERIC(14,2),
    TKCust      VARCHAR(50),
    TEL1        VARCHAR(20),
    TEL2        VARCHAR(20),
    Mobile      VARCHAR(20),
    Zip         VARCHAR(10),
    ADDR1       VARCHAR(100),
    ADDR2       VARCHAR(100),
    Remark      VARCHAR(100),
    FileDate    DATETIME COLLATE DBDATE,
    UpdDate     DATETIME COLLATE DBDATE
);

-- Tickets.
CREATE TABLE TK_I (
    RNo      INTEGER PRIMARY KEY AUTOINCREMENT,
    TKNo     VARCHAR(20),
    CSNO     VARCHAR(20),
    TKBatch  VARCHAR(20),
    TKType   VARCHAR(10),
    TKDateS  DATETIME COLLATE DBDATE,
    StoreID  VARCHAR(10),
    TKDateU  DATETIME COLLATE DBDATE,
    UStoreID VARCHAR(10),
    TKPrice  NUMERIC(14,4),
    CheckNo  VARCHAR(20),
    DelMark  VARCHAR(1),
    TKDateE  DATETIME COLLATE DBDATE,
    EStoreID VARCHAR(10),
    TKRemark VARCHAR(100)
);

-- Stored-value card transactions.
CREATE TABLE UCardLog2 (
    RNo         INTEGER PRIMARY KEY AUTOINCREMENT,
    StoreID     VARCHAR(10),
    OPDate      DATETIME COLLATE DBDATE,
    TxnType     VARCHAR(10),
    CardID      VARCHAR(30),
    DeviceID    VARCHAR(30),
    TxnSeq      VARCHAR(20),
    TxnAmt      NUMERIC(14,2),
    BalanceAmt  NUMERIC(14,2),
    TxnDateTime DATETIME COLLATE DBDATE,
    RefNo       VARCHAR(30),
    LogData     VARCHAR(1000),
    POSID       VARCHAR(10),
    UserID      VARCHAR(20),
    Remark      VARCHAR(100),
    FileDate    DATETIME COLLATE DBDATE,
    AddAmtLog   VARCHAR(255)
);

-- Stored-value card transactions (older form).
CREATE TABLE UCardLog (
    RNo         INTEGER PRIMARY KEY AUTOINCREMENT,
    StoreID     VARCHAR(10),
    OPDate      DATETIME COLLATE DBDATE,
    TxnType     VARCHAR(10),
    CardID      VARCHAR(30),
    DeviceID    VARCHAR(30),
    TxnSeq      VARCHAR(20),
    TxnAmt      NUMERIC(14,2),
    BalanceAmt  NUMERIC(14,2),
    TxnDateTime DATETIME COLLATE DBDATE,
    RefNo       VARCHAR(30),
    LogData     VARCHAR(1000),
    POSID       VARCHAR(10),
    UserID      VARCHAR(20),
    Remark      VARCHAR(100),
    FileDate    DATETIME COLLATE DBDATE,
    AddAmtLog   VARCHAR(255)
);

-- VIP points.
CREATE TABLE VIPPointI (
    RNo       INTEGER PRIMARY KEY AUTOINCREMENT,
    vipno     VARCHAR(15),
    vipname   VARCHAR(30),
    itemtype  VARCHAR(10),
    transdate DATETIME COLLATE DBDATE,
    point     NUMERIC(14,2),
    Remark    VARCHAR(100),
    FileDate  DATETIME COLLATE DBDATE,
    UpdDate   DATETIME COLLATE DBDATE
);

-- Shift totals.
CREATE TABLE OSHIFT (
    RNo            INTEGER PRIMARY KEY AUTOINCREMENT,
    StoreID        VARCHAR(10),
    OPDate         DATETIME COLLATE DBDATE,
    ShiftID        VARCHAR(10),
    ShiftName      VARCHAR(20),
    UserID         VARCHAR(20),
    TimeB          DATETIME COLLATE DBDATE,
    TimeE          DATETIME COLLATE DBDATE,
    InvNoB         VARCHAR(20),
    InvNoE         VARCHAR(20),
    U_CashAmt      NUMERIC(14,2),
    U_CardAmt      NUMERIC(14,2),
    U_CardTxnCount INTEGER,
    U_T100         INTEGER,
    U_T200         INTEGER,
    U_T210         INTEGER,
    U_S01          INTEGER,
    U_S02          INTEGER,
    U_S03          INTEGER,
    U_F100         INTEGER,
    U_F50          INTEGER,
    U_AddCashAmt   NUMERIC(14,2),
    U_AddCardAmt   NUMERIC(14,2),
    U_AddCount     INTEGER,
    U_TxnAmt       NUMERIC(14,2),
    U_TxnCount     INTEGER,
    InvAmt         NUMERIC(14,2),
    InvCount       INTEGER,
    InvDelCount    INTEGER,
    UCardAmt       NUMERIC(14,2),
    CheckAmt       NUMERIC(14,2),
    CashAmt        NUMERIC(14,2),
    PayAmt1        NUMERIC(14,2),
    PayAmt2        NUMERIC(14,2),
    PayAmt3        NUMERIC(14,2),
    PayAmt4        NUMERIC(14,2),
    T100           INTEGER,
    T200           INTEGER,
    T210           INTEGER,
    S01            INTEGER,
    S02            INTEGER,
    S03            INTEGER,
    F100           INTEGER,
    F50            INTEGER,
    ShiftCash      NUMERIC(14,2),
    ExpCash        NUMERIC(14,2),
    SendCash       NUMERIC(14,2),
    Reward         NUMERIC(14,2),
    InvItemQty     DOUBLE PRECISION,
    InvDelItemQty  DOUBLE PRECISION,
    CustTotal      INTEGER,
    CustPrice      NUMERIC(14,2),
    PayType2Count  INTEGER,
    ServiceCount   INTEGER,
    ServiceAmt     NUMERIC(14,2),
    Discount       NUMERIC(14,2),
    DiscountAmt    NUMERIC(14,2),
    SaveAnt        NUMERIC(14,2),
    PayType1Count  INTEGER,
    TAX            NUMERIC(14,2),
    InvDelAmt      NUMERIC(14,2),
    POSID          VARCHAR(10),
    Remark         VARCHAR(100),
    FileDate       DATETIME COLLATE DBDATE,
    UpdDate        DATETIME COLLATE DBDATE
);

-- The movement and delivery indexes carry the columns that a count sums,
-- so a period's figures are read from the index alone.
CREATE INDEX IX_MATRPT_MatName_SCDate ON MATRPT (MatName, SCDate);
CREATE INDEX IX_MATRPT_SCDate ON MATRPT (SCDate, StoreID);
CREATE INDEX IX_MATLIST_MatName ON MATLIST (MatName);
CREATE INDEX IX_MATIO_MatName_OPDate ON MATIO (MatName, OPDate, StoreID, InQty, SInQty, SOutQty, ScrapQty);
CREATE INDEX IX_MATIO_OPDate ON MATIO (OPDate, MatName, StoreID, InQty, SInQty, SOutQty, ScrapQty);
CREATE INDEX IX_MatOrder_MatName_OrderDate ON MatOrder (MatName, OrderDate, OrderNo, Qty);
CREATE INDEX IX_MatOrder_OrderDate ON MatOrder (OrderDate, MatName, OrderNo, Qty);
CREATE INDEX IX_M_CHECK_OPDate ON M_CHECK (OPDate);
CREATE INDEX IX_OCHECK_OPDate ON OCHECK (OPDate);
CREATE INDEX IX_ORDERH_OPDate ON ORDERH (OPDate);
CREATE INDEX IX_ORDERI_OPDate ON ORDERI (OPDate);
CREATE INDEX IX_INVOICE_OPDate ON INVOICE (OPDate);
CREATE INDEX IX_M_SLIP_SlipDate ON M_SLIP (SlipDate);
CREATE INDEX IX_PRODRPT_ProdDate ON PRODRPT (ProdDate);
CREATE INDEX IX_PRODI_OPDate ON PRODI (OPDate);
CREATE INDEX IX_VCardLog_TxnDate ON VCardLog (TxnDate);
CREATE INDEX IX_TK_H_TKDateS ON TK_H (TKDateS);
CREATE INDEX IX_TK_I_TKDateS ON TK_I (TKDateS);
CREATE INDEX IX_UCardLog2_OPDate ON UCardLog2 (OPDate);
CREATE INDEX IX_UCardLog_OPDate ON UCardLog (OPDate);
CREATE INDEX IX_VIPPointI_transdate ON VIPPointI (transdate);
CREATE INDEX IX_OSHIFT_OPDate ON OSHIFT (OPDate);
