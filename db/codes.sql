-- Code-table data of the demo county 새별군 (read only for the program).
-- Village codes are five digits without a leading zero; the first three digits name the town.
-- Kind tables list their kinds with codes dense from 1: the classify windows pick kinds by
-- list position (function keys), so the positions of the named kinds matter.
-- Statements are separated by a semicolon at the end of a line.

-- Towns (읍/면)
INSERT INTO c_umgu (xcode, umguname) VALUES (311, '새별읍');
INSERT INTO c_umgu (xcode, umguname) VALUES (312, '한빛면');
INSERT INTO c_umgu (xcode, umguname) VALUES (313, '솔내면');
INSERT INTO c_umgu (xcode, umguname) VALUES (314, '은하면');

-- Villages (리/동); 동산리 and 신촌리 each exist in two towns.
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31101', 311, '중앙리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31102', 311, '동산리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31103', 311, '서호리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31104', 311, '남산리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31201', 312, '한빛리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31202', 312, '송정리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31203', 312, '동산리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31204', 312, '대곡리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31301', 313, '솔내리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31302', 313, '신촌리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31303', 313, '상리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31304', 313, '하리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31401', 314, '은하리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31402', 314, '신촌리');
INSERT INTO c_zipcode (xcode, umgucode, ridongname) VALUES ('31403', 314, '월산리');

-- Land-register card classification, three levels. Level-1 names complete the word 대장
-- on certified copies (토지 + 대장). Level-2 codes are unique over the whole tree.
INSERT INTO c_gubun1 (code1, name1) VALUES (1, '토지');
INSERT INTO c_gubun1 (code1, name1) VALUES (2, '임야');

INSERT INTO c_gubun2 (code1, code2, name2) VALUES (1, 11, '카드');
INSERT INTO c_gubun2 (code1, code2, name2) VALUES (1, 12, '부책');
INSERT INTO c_gubun2 (code1, code2, name2) VALUES (2, 21, '카드');
INSERT INTO c_gubun2 (code1, code2, name2) VALUES (2, 22, '부책');

INSERT INTO c_gubun3 (code2, code3, name3) VALUES (11, 111, '토지대장');
INSERT INTO c_gubun3 (code2, code3, name3) VALUES (11, 112, '집합건물');
INSERT INTO c_gubun3 (code2, code3, name3) VALUES (11, 113, '공유지연명부');
INSERT INTO c_gubun3 (code2, code3, name3) VALUES (11, 114, '폐쇄대장');
INSERT INTO c_gubun3 (code2, code3, name3) VALUES (12, 121, '토지대장');
INSERT INTO c_gubun3 (code2, code3, name3) VALUES (12, 122, '공유지연명부');
INSERT INTO c_gubun3 (code2, code3, name3) VALUES (12, 123, '폐쇄대장');
INSERT INTO c_gubun3 (code2, code3, name3) VALUES (21, 211, '임야대장');
INSERT INTO c_gubun3 (code2, code3, name3) VALUES (21, 212, '임야공유지연명부');
INSERT INTO c_gubun3 (code2, code3, name3) VALUES (21, 213, '폐쇄대장');
INSERT INTO c_gubun3 (code2, code3, name3) VALUES (22, 221, '임야대장');
INSERT INTO c_gubun3 (code2, code3, name3) VALUES (22, 222, '임야공유지연명부');

-- Survey kinds of survey-result maps and detailed-survey master maps.
INSERT INTO c_ckkind (xcode, xname) VALUES (1, '분할측량');
INSERT INTO c_ckkind (xcode, xname) VALUES (2, '경계복원측량');
INSERT INTO c_ckkind (xcode, xname) VALUES (3, '지적현황측량');
INSERT INTO c_ckkind (xcode, xname) VALUES (4, '등록전환측량');
INSERT INTO c_ckkind (xcode, xname) VALUES (5, '신규등록측량');
INSERT INTO c_ckkind (xcode, xname) VALUES (6, '지적확정측량');
INSERT INTO c_ckkind (xcode, xname) VALUES (7, '축척변경측량');
INSERT INTO c_ckkind (xcode, xname) VALUES (8, '등록사항정정측량');
INSERT INTO c_ckkind (xcode, xname) VALUES (9, '지적복구측량');

-- Page kinds of replotting plans ("표지" and "환지계획서" are relied on by name).
INSERT INTO c_hzkind (xcode, xname) VALUES (1, '표지');
INSERT INTO c_hzkind (xcode, xname) VALUES (2, '환지계획서');
INSERT INTO c_hzkind (xcode, xname) VALUES (3, '환지계획인가서');
INSERT INTO c_hzkind (xcode, xname) VALUES (4, '환지명세서');
INSERT INTO c_hzkind (xcode, xname) VALUES (5, '종전토지조서');
INSERT INTO c_hzkind (xcode, xname) VALUES (6, '환지확정도');
INSERT INTO c_hzkind (xcode, xname) VALUES (7, '기타서류');
INSERT INTO c_hzkind (xcode, xname) VALUES (8, '기타도면');

-- Page kinds of land-movement resolutions. The function keys of the classify window pick
-- list positions 1 (결의서), 2 (측량성과도), 3 (신청서), 4 (토지이동지조서), 13 (기타증서),
-- 17 (기타공문), 18 (기타도면), 19 (서류표지) and 20 (첨부도면), counted from 0.
-- "신청서", "토지이동지조서" and "자료정비내용기록부" carry an applicant and lots.
INSERT INTO c_idnkind (xcode, xname) VALUES (1, '공문');
INSERT INTO c_idnkind (xcode, xname) VALUES (2, '결의서');
INSERT INTO c_idnkind (xcode, xname) VALUES (3, '지적측량성과도');
INSERT INTO c_idnkind (xcode, xname) VALUES (4, '신청서');
INSERT INTO c_idnkind (xcode, xname) VALUES (5, '토지이동지조서');
INSERT INTO c_idnkind (xcode, xname) VALUES (6, '자료정비내용기록부');
INSERT INTO c_idnkind (xcode, xname) VALUES (7, '등기촉탁서');
INSERT INTO c_idnkind (xcode, xname) VALUES (8, '소유자정리결의서');
INSERT INTO c_idnkind (xcode, xname) VALUES (9, '토지대장');
INSERT INTO c_idnkind (xcode, xname) VALUES (10, '임야대장');
INSERT INTO c_idnkind (xcode, xname) VALUES (11, '등기사항증명서');
INSERT INTO c_idnkind (xcode, xname) VALUES (12, '위임장');
INSERT INTO c_idnkind (xcode, xname) VALUES (13, '인감증명서');
INSERT INTO c_idnkind (xcode, xname) VALUES (14, '기타증서');
INSERT INTO c_idnkind (xcode, xname) VALUES (15, '측량결과부');
INSERT INTO c_idnkind (xcode, xname) VALUES (16, '지적공부정리부');
INSERT INTO c_idnkind (xcode, xname) VALUES (17, '도시계획확인원');
INSERT INTO c_idnkind (xcode, xname) VALUES (18, '기타공문');
INSERT INTO c_idnkind (xcode, xname) VALUES (19, '기타도면');
INSERT INTO c_idnkind (xcode, xname) VALUES (20, '서류표지');
INSERT INTO c_idnkind (xcode, xname) VALUES (21, '첨부도면');
INSERT INTO c_idnkind (xcode, xname) VALUES (22, '기타서류');

-- Movement kinds (이동종목); the classify window preselects list position 3.
INSERT INTO c_idngubun (xcode, xname) VALUES (1, '신규등록');
INSERT INTO c_idngubun (xcode, xname) VALUES (2, '등록전환');
INSERT INTO c_idngubun (xcode, xname) VALUES (3, '합병');
INSERT INTO c_idngubun (xcode, xname) VALUES (4, '분할');
INSERT INTO c_idngubun (xcode, xname) VALUES (5, '지목변경');
INSERT INTO c_idngubun (xcode, xname) VALUES (6, '바다로 된 토지의 등록말소');
INSERT INTO c_idngubun (xcode, xname) VALUES (7, '축척변경');
INSERT INTO c_idngubun (xcode, xname) VALUES (8, '등록사항정정');
INSERT INTO c_idngubun (xcode, xname) VALUES (9, '행정구역변경');
INSERT INTO c_idngubun (xcode, xname) VALUES (10, '도시개발사업');

-- Page kinds of non-corporate registers. Positions 0 to 3 are the function-key kinds;
-- "등록대장정리결의서", "등록사항변경신청서", "등록증명서" and "등록대장" carry a register entry.
INSERT INTO c_bbkind (xcode, xname) VALUES (1, '등록대장정리결의서');
INSERT INTO c_bbkind (xcode, xname) VALUES (2, '등록번호부여신청서');
INSERT INTO c_bbkind (xcode, xname) VALUES (3, '마을회규약');
INSERT INTO c_bbkind (xcode, xname) VALUES (4, '대표자선정결의서');
INSERT INTO c_bbkind (xcode, xname) VALUES (5, '등록사항변경신청서');
INSERT INTO c_bbkind (xcode, xname) VALUES (6, '등록증명서');
INSERT INTO c_bbkind (xcode, xname) VALUES (7, '등록대장');
INSERT INTO c_bbkind (xcode, xname) VALUES (8, '기타서류');
INSERT INTO c_bbkind (xcode, xname) VALUES (9, '기타도면');

-- Entry classes of non-corporate register entries.
INSERT INTO c_bbgubun (xcode, xname) VALUES (1, '종중');
INSERT INTO c_bbgubun (xcode, xname) VALUES (2, '종교단체');
INSERT INTO c_bbgubun (xcode, xname) VALUES (3, '마을회');
INSERT INTO c_bbgubun (xcode, xname) VALUES (4, '향교');
INSERT INTO c_bbgubun (xcode, xname) VALUES (5, '기타단체');

-- Special-act document kinds (users may edit them later with the kind editor). The
-- classify window's function keys use the same list positions as the land-movement one.
INSERT INTO c_tjbkind (xcode, xname) VALUES (1, '보증서');
INSERT INTO c_tjbkind (xcode, xname) VALUES (2, '결의서');
INSERT INTO c_tjbkind (xcode, xname) VALUES (3, '측량성과도');
INSERT INTO c_tjbkind (xcode, xname) VALUES (4, '신청서');
INSERT INTO c_tjbkind (xcode, xname) VALUES (5, '토지이동지조서');
INSERT INTO c_tjbkind (xcode, xname) VALUES (6, '확인서');
INSERT INTO c_tjbkind (xcode, xname) VALUES (7, '공고문');
INSERT INTO c_tjbkind (xcode, xname) VALUES (8, '이의신청서');
INSERT INTO c_tjbkind (xcode, xname) VALUES (9, '위원회심의서');
INSERT INTO c_tjbkind (xcode, xname) VALUES (10, '현장조사서');
INSERT INTO c_tjbkind (xcode, xname) VALUES (11, '사실조사서');
INSERT INTO c_tjbkind (xcode, xname) VALUES (12, '위임장');
INSERT INTO c_tjbkind (xcode, xname) VALUES (13, '인감증명서');
INSERT INTO c_tjbkind (xcode, xname) VALUES (14, '기타증서');
INSERT INTO c_tjbkind (xcode, xname) VALUES (15, '등기사항증명서');
INSERT INTO c_tjbkind (xcode, xname) VALUES (16, '토지대장');
INSERT INTO c_tjbkind (xcode, xname) VALUES (17, '제적등본');
INSERT INTO c_tjbkind (xcode, xname) VALUES (18, '기타공문');
INSERT INTO c_tjbkind (xcode, xname) VALUES (19, '기타도면');
INSERT INTO c_tjbkind (xcode, xname) VALUES (20, '서류표지');
INSERT INTO c_tjbkind (xcode, xname) VALUES (21, '첨부도면');
INSERT INTO c_tjbkind (xcode, xname) VALUES (22, '기타서류');

-- Land categories (지목). "무" (no category) is left out of marker labels.
INSERT INTO c_zimok (xcode, xname) VALUES ('00', '무');
INSERT INTO c_zimok (xcode, xname) VALUES ('01', '전');
INSERT INTO c_zimok (xcode, xname) VALUES ('02', '답');
INSERT INTO c_zimok (xcode, xname) VALUES ('03', '과');
INSERT INTO c_zimok (xcode, xname) VALUES ('04', '목');
INSERT INTO c_zimok (xcode, xname) VALUES ('05', '임');
INSERT INTO c_zimok (xcode, xname) VALUES ('06', '광');
INSERT INTO c_zimok (xcode, xname) VALUES ('07', '염');
INSERT INTO c_zimok (xcode, xname) VALUES ('08', '대');
INSERT INTO c_zimok (xcode, xname) VALUES ('09', '장');
INSERT INTO c_zimok (xcode, xname) VALUES ('10', '학');
INSERT INTO c_zimok (xcode, xname) VALUES ('11', '차');
INSERT INTO c_zimok (xcode, xname) VALUES ('12', '주');
INSERT INTO c_zimok (xcode, xname) VALUES ('13', '창');
INSERT INTO c_zimok (xcode, xname) VALUES ('14', '도');
INSERT INTO c_zimok (xcode, xname) VALUES ('15', '철');
INSERT INTO c_zimok (xcode, xname) VALUES ('16', '제');
INSERT INTO c_zimok (xcode, xname) VALUES ('17', '천');
INSERT INTO c_zimok (xcode, xname) VALUES ('18', '구');
INSERT INTO c_zimok (xcode, xname) VALUES ('19', '유');
INSERT INTO c_zimok (xcode, xname) VALUES ('20', '양');
INSERT INTO c_zimok (xcode, xname) VALUES ('21', '수');
INSERT INTO c_zimok (xcode, xname) VALUES ('22', '공');
INSERT INTO c_zimok (xcode, xname) VALUES ('23', '체');
INSERT INTO c_zimok (xcode, xname) VALUES ('24', '원');
INSERT INTO c_zimok (xcode, xname) VALUES ('25', '종');
INSERT INTO c_zimok (xcode, xname) VALUES ('26', '사');
INSERT INTO c_zimok (xcode, xname) VALUES ('27', '묘');
INSERT INTO c_zimok (xcode, xname) VALUES ('28', '잡');
