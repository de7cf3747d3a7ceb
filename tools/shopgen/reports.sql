-- SPDX-License-Identifier: MIT
-- The folder's report designs, as the accounting program keeps them beside the firm databases. The station
-- never reads them; the folder simply looks like a shop's.
CREATE TABLE RAPORDIZAYN (
  ID INTEGER NOT NULL,
  RAPORADI VARCHAR(100) NOT NULL,
  MODUL VARCHAR(30),
  VARSAYILAN CHAR(1),
  KAGIT VARCHAR(30),
  DIZAYN BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_RAPORDIZAYN PRIMARY KEY (ID)
);
COMMIT;
INSERT INTO RAPORDIZAYN VALUES (1, 'Raf Etiketi', 'STOK', 'E', '60x40 mm',
  '<rapor sayfa="60x40"><alan ad="URUNADI" y="4" punto="9"/><alan ad="SATISFIYATI" y="18" punto="20" kalin="E"/><alan ad="BARKOD" y="32" tip="EAN13"/></rapor>');
INSERT INTO RAPORDIZAYN VALUES (2, 'Raf Etiketi (Kampanyalı)', 'STOK', 'H', '60x40 mm',
  '<rapor sayfa="60x40"><alan ad="URUNADI" y="4" punto="9"/><alan ad="SATISFIYATI" y="16" punto="12" ustucizili="E"/><alan ad="FIYATI4" y="24" punto="20" kalin="E"/></rapor>');
INSERT INTO RAPORDIZAYN VALUES (3, 'Barkod Etiketi', 'STOK', 'H', '40x25 mm',
  '<rapor sayfa="40x25"><alan ad="BARKOD" y="2" tip="EAN13"/><alan ad="URUNADI" y="18" punto="7"/></rapor>');
INSERT INTO RAPORDIZAYN VALUES (4, 'Perakende Satış Fişi', 'SATIS', 'E', '80 mm rulo',
  '<rapor sayfa="80mm"><baslik>ÖRNEK MARKET</baslik><satirlar alanlar="URUNADI,MIKTAR,BIRIM,TUTAR"/><toplam/></rapor>');
INSERT INTO RAPORDIZAYN VALUES (5, 'Satış Faturası', 'FATURA', 'E', 'A4',
  '<rapor sayfa="A4"><baslik>SATIŞ FATURASI</baslik><satirlar alanlar="STOKKODU,URUNADI,MIKTAR,BIRIM,FIYAT,KDV,TUTAR"/><toplam/></rapor>');
INSERT INTO RAPORDIZAYN VALUES (6, 'Stok Listesi', 'STOK', 'H', 'A4',
  '<rapor sayfa="A4"><baslik>STOK LİSTESİ</baslik><satirlar alanlar="STOKKODU,URUNADI,BIRIM,SATISFIYATI,DOVIZ"/></rapor>');
INSERT INTO RAPORDIZAYN VALUES (7, 'Fiyat Değişiklik Listesi', 'STOK', 'H', 'A4',
  '<rapor sayfa="A4"><baslik>FİYATI DEĞİŞEN ÜRÜNLER</baslik><satirlar alanlar="URUNADI,ESKIFIYAT,SATISFIYATI"/></rapor>');
COMMIT;
