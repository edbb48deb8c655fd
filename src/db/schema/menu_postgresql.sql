-- Menu database: users and the rights of their groups per program.
CREATE TABLE ID_User (
    UserID   varchar(20) NOT NULL PRIMARY KEY,
    UserName varchar(30),
    GrpID    varchar(20),
    Remark   varchar(100),
    FileDate timestamp,
    UpdDate  timestamp
);

CREATE TABLE ID_Right (
    GrpID    varchar(20) NOT NULL,
    APID     varchar(20) NOT NULL,
    ProgID   varchar(20) NOT NULL,
    RFlag    varchar(1),
    AFlag    varchar(1),
    DFlag    varchar(1),
    UFlag    varchar(1),
    QFlag    varchar(1),
    PFlag    varchar(1),
    Remark   varchar(100),
    FileDate timestamp,
    UpdDate  timestamp,
    PRIMARY KEY (GrpID, APID, ProgID)
);
