-- Menu database: users and the rights of their groups per program. The keys
-- compare without regard to letter case, as the suite's menu databases do;
-- the rights look-up sends its whole statement in upper case.
CREATE TABLE ID_User (
    UserID   VARCHAR(20) COLLATE NOCASE NOT NULL PRIMARY KEY,
    UserName VARCHAR(30),
    GrpID    VARCHAR(20) COLLATE NOCASE,
    Remark   VARCHAR(100),
    FileDate DATETIME COLLATE DBDATE,
    UpdDate  DATETIME COLLATE DBDATE
);

CREATE TABLE ID_Right (
    GrpID    VARCHAR(20) COLLATE NOCASE NOT NULL,
    APID     VARCHAR(20) COLLATE NOCASE NOT NULL,
    ProgID   VARCHAR(20) COLLATE NOCASE NOT NULL,
    RFlag    VARCHAR(1),
    AFlag    VARCHAR(1),
    DFlag    VARCHAR(1),
    UFlag    VARCHAR(1),
    QFlag    VARCHAR(1),
    PFlag    VARCHAR(1),
    Remark   VARCHAR(100),
    FileDate DATETIME COLLATE DBDATE,
    UpdDate  DATETIME COLLATE DBDATE,
    PRIMARY KEY (GrpID, APID, ProgID)
);
