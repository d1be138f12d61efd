-- The host application's tables that the viewer reads, as every creator of a test or demo
-- database makes them (the database's default character set is WIN1252).
-- Statements end with ';' at the end of a line.

CREATE TABLE PRODUTOS (
    CODIGO INTEGER NOT NULL PRIMARY KEY,
    NOME VARCHAR(60),
    COR VARCHAR(30),
    TIPO VARCHAR(30),
    CODIGO_REFERENCIA INTEGER
);

CREATE TABLE MOV_PRODUTOS (
    ID INTEGER NOT NULL PRIMARY KEY,
    CODIGO INTEGER NOT NULL,
    DATA DATE,
    HORA TIME,
    QUANTIDADE INTEGER,
    ESTOQUE_ANTERIOR INTEGER,
    ESTOQUE_ATUAL INTEGER,
    OPERACAO VARCHAR(3),
    USUARIO VARCHAR(20),
    ENDERECO VARCHAR(20),
    PROCESSO VARCHAR(500)
);

-- Indexes: a bulk load creates these after its rows are in.
CREATE INDEX MOV_PRODUTOS_CODIGO_DATA ON MOV_PRODUTOS (CODIGO, DATA, HORA);
