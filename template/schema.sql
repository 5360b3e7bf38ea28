-- Tables of a Lorvane data file. Text compares without regard to letter
-- case; date-times are stored as the text 'YYYY-MM-DD HH:MM:SS'.

CREATE TABLE Archivi (
  Codice        TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  Nome          TEXT COLLATE NOCASE,
  Abbreviazione TEXT COLLATE NOCASE,
  Gruppo        TEXT COLLATE NOCASE,
  Modifica      DATETIME
);

CREATE TABLE Registri (
  Codice        TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  Archivio      TEXT COLLATE NOCASE,
  Tipo          INTEGER,
  Titolo        TEXT COLLATE NOCASE,
  Abbreviazione TEXT COLLATE NOCASE,
  EventiCitati  TEXT COLLATE NOCASE,
  DataIniziale  DATETIME,
  DataFinale    DATETIME,
  Supporto      TEXT COLLATE NOCASE,
  Classe        TEXT COLLATE NOCASE,
  SottoClasse   TEXT COLLATE NOCASE,
  Modifica      DATETIME
);

CREATE TABLE Voci (
  Codice         TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  Registro       TEXT COLLATE NOCASE,
  CodiceVoce     TEXT COLLATE NOCASE,
  Volume         TEXT COLLATE NOCASE,
  PaginaIniziale INTEGER,
  Data           DATETIME,
  Modifica       DATETIME
);

CREATE TABLE Individui (
  Codice       TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  Voce         TEXT COLLATE NOCASE,
  Ruolo        INTEGER,
  Nome         TEXT COLLATE NOCASE,
  Cognome      TEXT COLLATE NOCASE,
  Soprannome   TEXT COLLATE NOCASE,
  Detto        TEXT COLLATE NOCASE,
  Precisazione TEXT COLLATE NOCASE,
  "Età"        TEXT COLLATE NOCASE,
  Sesso        TEXT COLLATE NOCASE,
  Legittimo    TEXT COLLATE NOCASE,
  Vivente      TEXT COLLATE NOCASE,
  Creazione    DATETIME DEFAULT (datetime('now', 'localtime')),
  Modifica     DATETIME
);

CREATE TABLE Famiglie (
  Codice   TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  Voce     TEXT COLLATE NOCASE,
  Ruolo    INTEGER,
  Modifica DATETIME
);

CREATE TABLE FamiglieConiugi (
  CodiceFamiglia  TEXT COLLATE NOCASE,
  CodiceIndividuo TEXT COLLATE NOCASE
);

CREATE TABLE FamiglieGenitori (
  CodiceFamiglia  TEXT COLLATE NOCASE,
  CodiceIndividuo TEXT COLLATE NOCASE
);

CREATE TABLE Eventi (
  Codice         TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  IdProprietario TEXT COLLATE NOCASE,
  Tipo           INTEGER,
  Data           DATETIME,
  Ora            DATETIME,
  Luogo          TEXT COLLATE NOCASE,
  Indirizzo      TEXT COLLATE NOCASE,
  Causa          TEXT COLLATE NOCASE,
  Valore         TEXT COLLATE NOCASE,
  Modifica       DATETIME
);

CREATE TABLE Binari (
  Codice         TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  IdProprietario TEXT COLLATE NOCASE,
  Tipo           INTEGER,
  Nome           TEXT COLLATE NOCASE,
  Campolungo     BLOB
);

CREATE TABLE Luoghi (
  Codice         TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  IdProprietario TEXT COLLATE NOCASE,
  Indirizzo1     TEXT COLLATE NOCASE,
  Indirizzo2     TEXT COLLATE NOCASE,
  Indirizzo3     TEXT COLLATE NOCASE,
  "Città"        TEXT COLLATE NOCASE,
  Stato          TEXT COLLATE NOCASE,
  Nazione        TEXT COLLATE NOCASE,
  CodicePostale  TEXT COLLATE NOCASE,
  Modifica       DATETIME
);

CREATE TABLE Comunicazioni (
  Codice         TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  IdProprietario TEXT COLLATE NOCASE,
  Telefono       TEXT COLLATE NOCASE,
  Cellulare      TEXT COLLATE NOCASE,
  Fax            TEXT COLLATE NOCASE,
  "E-mail"       TEXT COLLATE NOCASE,
  PaginaWeb      TEXT COLLATE NOCASE,
  Altro1         TEXT COLLATE NOCASE,
  Altro2         TEXT COLLATE NOCASE,
  Modifica       DATETIME
);

CREATE TABLE Operatori (
  Codice   TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
  Nome     TEXT COLLATE NOCASE,
  Cognome  TEXT COLLATE NOCASE,
  Password TEXT COLLATE NOCASE,
  Tipo     INTEGER,
  Modifica DATETIME
);

-- One row per pair; the pair's index also serves look-ups by operator.
CREATE TABLE OperatoriContesti (
  CodiceOperatore TEXT COLLATE NOCASE,
  CodiceContesto  TEXT COLLATE NOCASE,
  UNIQUE (CodiceOperatore, CodiceContesto)
);

CREATE TABLE Traduzioni (
  Codice INTEGER PRIMARY KEY,
  Tipo   INTEGER,
  L1     TEXT COLLATE NOCASE
);

-- Owner and link columns.
CREATE INDEX Registri_Archivio ON Registri (Archivio);
CREATE INDEX Voci_Registro ON Voci (Registro);
CREATE INDEX Individui_Voce ON Individui (Voce);
CREATE INDEX Famiglie_Voce ON Famiglie (Voce);
CREATE INDEX FamiglieConiugi_CodiceFamiglia ON FamiglieConiugi (CodiceFamiglia);
CREATE INDEX FamiglieConiugi_CodiceIndividuo ON FamiglieConiugi (CodiceIndividuo);
CREATE INDEX FamiglieGenitori_CodiceFamiglia ON FamiglieGenitori (CodiceFamiglia);
CREATE INDEX FamiglieGenitori_CodiceIndividuo ON FamiglieGenitori (CodiceIndividuo);
CREATE INDEX Eventi_IdProprietario ON Eventi (IdProprietario);
CREATE INDEX Eventi_IdProprietario_Tipo ON Eventi (IdProprietario, Tipo);
CREATE INDEX Binari_IdProprietario ON Binari (IdProprietario);
CREATE INDEX Luoghi_IdProprietario ON Luoghi (IdProprietario);
CREATE INDEX Comunicazioni_IdProprietario ON Comunicazioni (IdProprietario);
CREATE INDEX OperatoriContesti_CodiceContesto ON OperatoriContesti (CodiceContesto);

-- The columns of Voci a window sorts by, over the whole table and within a
-- register, so that the first rows come in order without sorting them all.
CREATE INDEX Voci_CodiceVoce ON Voci (CodiceVoce);
CREATE INDEX Voci_Volume ON Voci (Volume);
CREATE INDEX Voci_PaginaIniziale ON Voci (PaginaIniziale);
CREATE INDEX Voci_Data ON Voci (Data);
CREATE INDEX Voci_Modifica ON Voci (Modifica);
CREATE INDEX Voci_Registro_Codice ON Voci (Registro, Codice);
CREATE INDEX Voci_Registro_CodiceVoce ON Voci (Registro, CodiceVoce);
CREATE INDEX Voci_Registro_Volume ON Voci (Registro, Volume);
CREATE INDEX Voci_Registro_PaginaIniziale ON Voci (Registro, PaginaIniziale);
CREATE INDEX Voci_Registro_Data ON Voci (Registro, Data);
CREATE INDEX Voci_Registro_Modifica ON Voci (Registro, Modifica);

-- The number of each record code, so that the largest one is found by
-- ORDER BY CAST(substr(Codice, 2) AS INTEGER) DESC LIMIT 1 without a scan.
-- Binari has no such index: the engine takes an index on an expression as
-- covering every column and then refuses to write Campolungo in place,
-- which attaching a file does chunk by chunk. Its numbers are in
-- NumeriBinari instead.
CREATE INDEX Archivi_Numero ON Archivi (CAST(substr(Codice, 2) AS INTEGER));
CREATE INDEX Registri_Numero ON Registri (CAST(substr(Codice, 2) AS INTEGER));
CREATE INDEX Voci_Numero ON Voci (CAST(substr(Codice, 2) AS INTEGER));
CREATE INDEX Individui_Numero ON Individui (CAST(substr(Codice, 2) AS INTEGER));
CREATE INDEX Famiglie_Numero ON Famiglie (CAST(substr(Codice, 2) AS INTEGER));
CREATE INDEX Eventi_Numero ON Eventi (CAST(substr(Codice, 2) AS INTEGER));
CREATE INDEX Luoghi_Numero ON Luoghi (CAST(substr(Codice, 2) AS INTEGER));
CREATE INDEX Comunicazioni_Numero ON Comunicazioni (CAST(substr(Codice, 2) AS INTEGER));
CREATE INDEX Operatori_Numero ON Operatori (CAST(substr(Codice, 2) AS INTEGER));

-- The numbers of the attachment codes in use, kept by the triggers below,
-- for the next code of Binari. A number stays while the code 'B' || number
-- is in use, looked up through the key, so the next code never names an
-- existing row; looking for other spellings of it (B05) would read the
-- whole table on every deletion.
CREATE TABLE NumeriBinari (Numero INTEGER PRIMARY KEY);

CREATE TRIGGER NumeriBinari_Inserimento AFTER INSERT ON Binari
BEGIN
  INSERT INTO NumeriBinari (Numero)
    SELECT CAST(substr(new.Codice, 2) AS INTEGER)
    WHERE NOT EXISTS (SELECT 1 FROM NumeriBinari
                      WHERE Numero = CAST(substr(new.Codice, 2) AS INTEGER));
END;

CREATE TRIGGER NumeriBinari_Eliminazione AFTER DELETE ON Binari
BEGIN
  DELETE FROM NumeriBinari
    WHERE Numero = CAST(substr(old.Codice, 2) AS INTEGER)
      AND NOT EXISTS (SELECT 1 FROM Binari
                      WHERE Codice = 'B' || CAST(substr(old.Codice, 2) AS INTEGER));
END;

CREATE TRIGGER NumeriBinari_Modifica AFTER UPDATE OF Codice ON Binari
BEGIN
  DELETE FROM NumeriBinari
    WHERE Numero = CAST(substr(old.Codice, 2) AS INTEGER)
      AND NOT EXISTS (SELECT 1 FROM Binari
                      WHERE Codice = 'B' || CAST(substr(old.Codice, 2) AS INTEGER));
  INSERT INTO NumeriBinari (Numero)
    SELECT CAST(substr(new.Codice, 2) AS INTEGER)
    WHERE NOT EXISTS (SELECT 1 FROM NumeriBinari
                      WHERE Numero = CAST(substr(new.Codice, 2) AS INTEGER));
END;

-- The codes of the families that no FamiglieConiugi or FamiglieGenitori row
-- names, kept by the triggers below, so that a deletion removes the empty
-- families of every entry without reading the whole of Famiglie.
CREATE TABLE FamiglieVuote (Codice TEXT COLLATE NOCASE PRIMARY KEY);

-- A new family has no member yet.
CREATE TRIGGER FamiglieVuote_Nuova AFTER INSERT ON Famiglie
BEGIN
  INSERT INTO FamiglieVuote (Codice)
    SELECT new.Codice
    WHERE NOT EXISTS (SELECT 1 FROM FamiglieConiugi WHERE CodiceFamiglia = new.Codice)
      AND NOT EXISTS (SELECT 1 FROM FamiglieGenitori WHERE CodiceFamiglia = new.Codice)
      AND NOT EXISTS (SELECT 1 FROM FamiglieVuote WHERE Codice = new.Codice);
END;

CREATE TRIGGER FamiglieVuote_Eliminata AFTER DELETE ON Famiglie
BEGIN
  DELETE FROM FamiglieVuote WHERE Codice = old.Codice;
END;

CREATE TRIGGER FamiglieVuote_Modificata AFTER UPDATE OF Codice ON Famiglie
BEGIN
  DELETE FROM FamiglieVuote WHERE Codice = old.Codice;
  INSERT INTO FamiglieVuote (Codice)
    SELECT new.Codice
    WHERE NOT EXISTS (SELECT 1 FROM FamiglieConiugi WHERE CodiceFamiglia = new.Codice)
      AND NOT EXISTS (SELECT 1 FROM FamiglieGenitori WHERE CodiceFamiglia = new.Codice)
      AND NOT EXISTS (SELECT 1 FROM FamiglieVuote WHERE Codice = new.Codice);
END;

-- A member added: the family is no longer empty.
CREATE TRIGGER FamiglieVuote_NuovoConiuge AFTER INSERT ON FamiglieConiugi
BEGIN
  DELETE FROM FamiglieVuote WHERE Codice = new.CodiceFamiglia;
END;

CREATE TRIGGER FamiglieVuote_NuovoFiglio AFTER INSERT ON FamiglieGenitori
BEGIN
  DELETE FROM FamiglieVuote WHERE Codice = new.CodiceFamiglia;
END;

-- A member removed: the family, if it is still there, may be left empty.
CREATE TRIGGER FamiglieVuote_ConiugeEliminato AFTER DELETE ON FamiglieConiugi
BEGIN
  INSERT INTO FamiglieVuote (Codice)
    SELECT Codice FROM Famiglie
    WHERE Codice = old.CodiceFamiglia
      AND NOT EXISTS (SELECT 1 FROM FamiglieConiugi WHERE CodiceFamiglia = old.CodiceFamiglia)
      AND NOT EXISTS (SELECT 1 FROM FamiglieGenitori WHERE CodiceFamiglia = old.CodiceFamiglia)
      AND NOT EXISTS (SELECT 1 FROM FamiglieVuote WHERE Codice = old.CodiceFamiglia);
END;

CREATE TRIGGER FamiglieVuote_FiglioEliminato AFTER DELETE ON FamiglieGenitori
BEGIN
  INSERT INTO FamiglieVuote (Codice)
    SELECT Codice FROM Famiglie
    WHERE Codice = old.CodiceFamiglia
      AND NOT EXISTS (SELECT 1 FROM FamiglieConiugi WHERE CodiceFamiglia = old.CodiceFamiglia)
      AND NOT EXISTS (SELECT 1 FROM FamiglieGenitori WHERE CodiceFamiglia = old.CodiceFamiglia)
      AND NOT EXISTS (SELECT 1 FROM FamiglieVuote WHERE Codice = old.CodiceFamiglia);
END;

-- A member moved to another family: both ends as above.
CREATE TRIGGER FamiglieVuote_ConiugeSpostato AFTER UPDATE OF CodiceFamiglia ON FamiglieConiugi
BEGIN
  DELETE FROM FamiglieVuote WHERE Codice = new.CodiceFamiglia;
  INSERT INTO FamiglieVuote (Codice)
    SELECT Codice FROM Famiglie
    WHERE Codice = old.CodiceFamiglia
      AND NOT EXISTS (SELECT 1 FROM FamiglieConiugi WHERE CodiceFamiglia = old.CodiceFamiglia)
      AND NOT EXISTS (SELECT 1 FROM FamiglieGenitori WHERE CodiceFamiglia = old.CodiceFamiglia)
      AND NOT EXISTS (SELECT 1 FROM FamiglieVuote WHERE Codice = old.CodiceFamiglia);
END;

CREATE TRIGGER FamiglieVuote_FiglioSpostato AFTER UPDATE OF CodiceFamiglia ON FamiglieGenitori
BEGIN
  DELETE FROM FamiglieVuote WHERE Codice = new.CodiceFamiglia;
  INSERT INTO FamiglieVuote (Codice)
    SELECT Codice FROM Famiglie
    WHERE Codice = old.CodiceFamiglia
      AND NOT EXISTS (SELECT 1 FROM FamiglieConiugi WHERE CodiceFamiglia = old.CodiceFamiglia)
      AND NOT EXISTS (SELECT 1 FROM FamiglieGenitori WHERE CodiceFamiglia = old.CodiceFamiglia)
      AND NOT EXISTS (SELECT 1 FROM FamiglieVuote WHERE Codice = old.CodiceFamiglia);
END;
