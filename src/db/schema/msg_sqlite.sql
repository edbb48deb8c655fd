-- Message catalogue: message texts by id; a text may hold %%1, %%2 and %%3.
CREATE TABLE Msg (
    MsgID   VARCHAR(50) NOT NULL PRIMARY KEY,
    MsgText VARCHAR(255)
);
