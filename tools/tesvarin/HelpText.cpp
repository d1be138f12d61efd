// The help texts of tesvarin, in UTF-8 as they are printed: the short usage that follows a usage
// error, the program's help and the help of each subcommand, every option with an example.
#include "HelpText.h"

namespace tesvarin {

namespace {

constexpr const char* kUsageText = R"(uso:
  tesvarin export --database BASE --product CÓDIGO [--from AAAA-MM-DD] [--to AAAA-MM-DD]
                  [--format csv|json|xlsx|pdf] [--layout movements|stock-card] [--sort TEXTO]
                  [--user NOME] [--delimiter C] [--output ARQUIVO] [--quiet]
  tesvarin audit  --database BASE (--product CÓDIGO [--from ...] [--to ...]
                  | --all [--jobs N] [--codes INÍCIO:FIM])
                  [--format text|json] [--user NOME] [--quiet]
  tesvarin chart  --database BASE --product CÓDIGO [--from ...] [--to ...] --output ARQUIVO.png
                  [--user NOME] [--quiet]
  tesvarin SUBCOMANDO --help    explica cada opção do subcomando, com exemplos
)";

constexpr const char* kCommon = R"(
Opções de todos os subcomandos:
  --database BASE   a base de dados: um arquivo (/dados/loja.fdb), ou servidor:arquivo
                    (localhost:/dados/loja.fdb), ou servidor/porta:arquivo
                    (srv-loja/3050:/dados/loja.fdb). Com WebServerActive=1 no arquivo de
                    configuração, é o nome que o WebServer conhece.
  --user NOME       o usuário da base (padrão: SYSDBA). A senha vem da variável de
                    ambiente TV_DB_PASSWORD; nunca da linha de comando.
  --quiet           nada de progresso na saída de erros; só os erros aparecem.
  --help, -h        esta ajuda.
Cada opção vale uma vez: repetida, é uso incorreto.
)";

constexpr const char* kPeriod = R"(  --product CÓDIGO  o código do produto, como na janela (--product 1001).
  --from AAAA-MM-DD o primeiro dia do período (--from 2026-01-01); sem ele, desde o início.
  --to AAAA-MM-DD   o último dia do período (--to 2026-03-31); sem ele, até o fim.
                    --from não pode vir depois de --to.
)";

constexpr const char* kFooter = R"(
Configuração: o arquivo OKV_INI, ou /etc/okv/OKV.ini, decide entre o acesso direto e o
WebServer, como para a janela.
Saída: 0 pronto, 1 quebras no estoque, 2 uso incorreto, 3 produto não encontrado,
4 erro de banco de dados, conexão ou gravação.
Um arquivo de --output é gravado por inteiro ou não é gravado: um nome temporário ao lado
dele é renomeado no fim.
)";

constexpr const char* kProgram =
    R"(tesvarin: os movimentos de estoque de um produto na linha de comando, para scripts e cron.

Subcomandos:
  export   grava os movimentos de um produto num período, em csv, json, xlsx ou pdf.
  audit    confere a cadeia de estoque de um produto, ou de todos os produtos (--all).
  chart    desenha o gráfico de estoque de um produto num PNG.

Exemplos:
  TV_DB_PASSWORD=... tesvarin export --database /dados/loja.fdb --product 1001 \
      --from 2026-01-01 --to 2026-03-31 --output 1001.csv
  tesvarin audit --database localhost:/dados/loja.fdb --all --quiet
  tesvarin chart --database /dados/loja.fdb --product 1001 --output 1001.png
)";

constexpr const char* kExport = R"(tesvarin export: grava os movimentos de um produto num período.

Opções:
)";

constexpr const char* kExportOptions =
    R"(  --format FORMATO  csv (padrão), json, xlsx ou pdf (--format xlsx). xlsx e pdf pedem --output.
  --layout LEIAUTE  só com --format pdf: movements (padrão, o relatório da janela) ou
                    stock-card (a ficha de estoque): --layout stock-card.
  --sort TEXTO      a ordem das linhas, como um clique no título da coluna: números de coluna
                    de 1 a 9 ou nomes de campo, cada um com Desc opcional, separados por
                    vírgula (--sort 3, --sort 'QUANTIDADE Desc, DATA'). Sem ela: DATA, HORA.
                    Linhas de chaves iguais vêm por DATA, HORA e na ordem em que foram gravadas.
  --delimiter C     só com --format csv: o separador de campos, um caractere (padrão ,):
                    --delimiter ';'. Aspas e quebras de linha não servem.
  --output ARQUIVO  o arquivo a gravar (--output 1001.xlsx); - ou sem ela: a saída padrão.

Exemplos:
  tesvarin export --database /dados/loja.fdb --product 1001 > 1001.csv
  tesvarin export --database /dados/loja.fdb --product 1001 --from 2026-03-01 \
      --format pdf --layout stock-card --output ficha-1001.pdf
  tesvarin export --database /dados/loja.fdb --product 1001 --sort 'USUARIO, DATA Desc' \
      --delimiter ';' --output 1001.csv
)";

constexpr const char* kAudit = R"(tesvarin audit: confere a cadeia de estoque; cada quebra numa linha.

Opções:
)";

constexpr const char* kAuditOptions =
    R"(  --all             confere todos os produtos da tabela (sem --product, --from nem --to),
                    e termina com uma linha JSON de totais.
  --jobs N          só com --all: lê N faixas de CODIGO lado a lado (de 1 a 64): --jobs 4.
                    A saída é a mesma, na ordem de CODIGO. Com um servidor Firebird, cada
                    faixa é lida por um processo tesvarin próprio; na base embutida, por uma
                    conexão própria deste processo. Padrão: um por núcleo (até 8) quando o
                    cache de páginas do servidor (DefaultDbCachePages) comporta a base; senão,
                    e na base embutida, 1 (as faixas leem páginas da tabela toda e, sem o
                    cache, ficam mais lentas que uma leitura só).
  --codes INÍCIO:FIM
                    só com --all: confere só os produtos de CODIGO INÍCIO a FIM, as duas
                    pontas incluídas; uma delas pode faltar: --codes 1000:1999, --codes 5000:.
  --format FORMATO  text (padrão) ou json (--format json).

Exemplos:
  tesvarin audit --database /dados/loja.fdb --product 1001 --from 2026-01-01
  tesvarin audit --database /dados/loja.fdb --all --quiet > quebras.txt || echo "há quebras"
  tesvarin audit --database localhost:/dados/loja.fdb --all --jobs 4
  tesvarin audit --database localhost:/dados/loja.fdb --all --codes 1000:1999
)";

constexpr const char* kChart = R"(tesvarin chart: desenha o gráfico de estoque de um produto num período.

Opções:
)";

constexpr const char* kChartOptions = R"(  --output ARQUIVO  o PNG a gravar (obrigatório): --output 1001.png.

Exemplo:
  tesvarin chart --database /dados/loja.fdb --product 1001 --from 2026-01-01 --output 1001.png
)";

} // namespace

std::string UsageText() {
    return kUsageText;
}

std::string HelpText(std::optional<TVerb> verb) {
    if (!verb) return std::string(kProgram) + "\n" + kUsageText + kCommon + kFooter;
    switch (*verb) {
    case TVerb::Export:
        return std::string(kExport) + kPeriod + kExportOptions + kCommon + kFooter;
    case TVerb::Audit:
        return std::string(kAudit) + kPeriod + kAuditOptions + kCommon + kFooter;
    case TVerb::Chart:
        return std::string(kChart) + kPeriod + kChartOptions + kCommon + kFooter;
    }
    return kUsageText;
}

} // namespace tesvarin
