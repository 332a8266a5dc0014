#include "run/wording.hpp"

#include <array>
#include <vector>

namespace raz::run {
namespace {

constexpr auto kWordings = std::to_array<Wording>({
    // 1 - Limpeza
    {"FiveM nao encontrado neste PC, nada para limpar.",
     "FiveM não encontrado neste PC, nada para limpar."},
    {"O RAZ Edevuradov limpa os temporarios: use a acao \"Limpar arquivos temporarios\".",
     "O RAZ Edevuradov limpa os temporários: use a ação \"Limpar arquivos temporários\"."},
    {"O RAZ Edevuradov limpa o cache do FiveM: use a acao \"Limpar cache do FiveM\".",
     "O RAZ Edevuradov limpa o cache do FiveM: use a ação \"Limpar cache do FiveM\"."},
    // 2 - Processador e Jogos
    {"Plano de desempenho ja existe.", "Plano de desempenho já existe."},
    {"Plano de desempenho criado a partir do Equilibrado, com o processador no maximo na "
     "tomada.",
     "Plano de desempenho criado a partir do Equilibrado, com o processador no máximo na "
     "tomada."},
    {"Nao foi possivel ler os planos de energia (powercfg).",
     "Não foi possível ler os planos de energia (powercfg)."},
    {"Nao foi possivel criar o plano de desempenho.",
     "Não foi possível criar o plano de desempenho."},
    {"Nao foi possivel ativar o plano de desempenho.",
     "Não foi possível ativar o plano de desempenho."},
    {"O plano de desempenho nao existe, nada para remover.",
     "O plano de desempenho não existe, nada para remover."},
    {"Nao foi possivel ativar o plano Equilibrado; o plano de desempenho continua.",
     "Não foi possível ativar o plano Equilibrado; o plano de desempenho continua."},
    {"Nao foi possivel remover o plano de desempenho.",
     "Não foi possível remover o plano de desempenho."},
    // 3 - Memoria RAM
    {"Nao foi possivel ler a memoria instalada.", "Não foi possível ler a memória instalada."},
    {"Memoria instalada: * MB.", "Memória instalada: * MB."},
    {"Servicos do Windows agrupados de acordo com a sua RAM (limite de * KB). Reinicie o PC "
     "para valer.",
     "Serviços do Windows agrupados de acordo com a sua RAM (limite de * KB). Reinicie o PC "
     "para valer."},
    {"Nao foi possivel gravar SvcHostSplitThresholdInKB no registro.",
     "Não foi possível gravar SvcHostSplitThresholdInKB no Registro."},
    // 4 - Windows
    {"Tick dinamico desligado. Reinicie o PC para valer.",
     "Tick dinâmico desligado. Reinicie o PC para valer."},
    {"O tick dinamico ja esta no padrao do Windows.",
     "O tick dinâmico já está no padrão do Windows."},
    {"Tick dinamico de volta ao padrao do Windows. Reinicie o PC para valer.",
     "Tick dinâmico de volta ao padrão do Windows. Reinicie o PC para valer."},
    {"Nao foi possivel ler a configuracao de inicializacao (bcdedit).",
     "Não foi possível ler a configuração de inicialização (bcdedit)."},
    {"Nao foi possivel mudar a configuracao de inicializacao (bcdedit).",
     "Não foi possível mudar a configuração de inicialização (bcdedit)."},
    // 6 - Novos
    {"Hibernacao desligada.", "Hibernação desligada."},
    {"Hibernacao ligada.", "Hibernação ligada."},
    {"Nao foi possivel desligar a hibernacao.", "Não foi possível desligar a hibernação."},
    {"Nao foi possivel ligar a hibernacao (o PC pode nao ter suporte a ela).",
     "Não foi possível ligar a hibernação (o PC pode não ter suporte a ela)."},
    {"Inicializacao Rapida desligada.", "Inicialização Rápida desligada."},
    {"Inicializacao Rapida ligada.", "Inicialização Rápida ligada."},
    {"Nao foi possivel desligar a Inicializacao Rapida.",
     "Não foi possível desligar a Inicialização Rápida."},
    {"Nao foi possivel ligar a Inicializacao Rapida.",
     "Não foi possível ligar a Inicialização Rápida."},
    {"Suspensao seletiva USB desligada, na tomada e na bateria.",
     "Suspensão seletiva USB desligada, na tomada e na bateria."},
    {"Suspensao seletiva USB de volta ao padrao do Windows, na tomada e na bateria.",
     "Suspensão seletiva USB de volta ao padrão do Windows, na tomada e na bateria."},
    {"Nao foi possivel mudar a suspensao seletiva USB no plano de energia ativo.",
     "Não foi possível mudar a suspensão seletiva USB no plano de energia ativo."},
    {"A pasta de dados do programa nao foi encontrada; o DNS nao foi mudado.",
     "A pasta de dados do programa não foi encontrada; o DNS não foi mudado."},
    {"A pasta de dados do programa nao foi encontrada.",
     "A pasta de dados do programa não foi encontrada."},
    {"Nenhum adaptador de rede ligado encontrado; o DNS nao foi mudado.",
     "Nenhum adaptador de rede ligado encontrado; o DNS não foi mudado."},
    {"Nao foi possivel apagar a copia do DNS feita agora (*): *",
     "Não foi possível apagar a cópia do DNS feita agora (*): *"},
    {"A copia do DNS anterior ja existia e foi mantida.",
     "A cópia do DNS anterior já existia e foi mantida."},
    {"Nao foi possivel guardar o DNS anterior; nada foi mudado: *",
     "Não foi possível guardar o DNS anterior; nada foi mudado: *"},
    {"Nenhuma copia do DNS anterior; nada para desfazer.",
     "Nenhuma cópia do DNS anterior; nada para desfazer."},
    {"A copia do DNS anterior nao pode ser lida: *",
     "A cópia do DNS anterior não pôde ser lida: *"},
    {"*: o adaptador nao existe mais; ignorado.", "*: o adaptador não existe mais; ignorado."},
    {"*: DNS de volta para o automatico (roteador).",
     "*: DNS de volta para o automático (roteador)."},
    {"A copia do DNS anterior foi mantida para tentar de novo.",
     "A cópia do DNS anterior foi mantida para tentar de novo."},
    {"Nao foi possivel apagar a copia do DNS anterior: *",
     "Não foi possível apagar a cópia do DNS anterior: *"},
    {"Nao foi possivel pausar o Windows Update: *", "Não foi possível pausar o Windows Update: *"},
    {"Windows Update pausado ate *.", "Windows Update pausado até *."},
    {"Nao foi possivel retomar o Windows Update: *",
     "Não foi possível retomar o Windows Update: *"},
    {"O Windows Update nao estava pausado.", "O Windows Update não estava pausado."},
    {"Nenhum adaptador de rede fisico encontrado.", "Nenhum adaptador de rede físico encontrado."},
    {"Nenhum adaptador de rede fisico encontrado; nada para desfazer.",
     "Nenhum adaptador de rede físico encontrado; nada para desfazer."},
    {"*: o Windows nao desliga mais a placa para economizar energia.",
     "*: o Windows não desliga mais a placa para economizar energia."},
    {"*: Ethernet com eficiencia energetica (EEE) desligado.",
     "*: Ethernet com eficiência energética (EEE) desligado."},
    {"*: economia de energia da placa de volta ao padrao do Windows.",
     "*: economia de energia da placa de volta ao padrão do Windows."},
    {"*: Ethernet com eficiencia energetica (EEE) no padrao do driver.",
     "*: Ethernet com eficiência energética (EEE) no padrão do driver."},
});

// The parts of line that the "*" of pattern stand for, when line matches it (each "*" takes
// the shortest text that lets the rest follow; the last part runs to the end).
bool match(std::string_view pattern, std::string_view line, std::vector<std::string_view>& parts) {
    parts.clear();
    std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) return pattern == line;
    if (!line.starts_with(pattern.substr(0, star))) return false;
    std::size_t at = star;  // where the text of the current "*" begins in line
    while (true) {
        const std::size_t next = pattern.find('*', star + 1);
        const std::string_view literal = pattern.substr(
            star + 1, next == std::string_view::npos ? std::string_view::npos : next - star - 1);
        if (next == std::string_view::npos) {
            if (line.size() < at + literal.size() || !line.ends_with(literal)) return false;
            parts.push_back(line.substr(at, line.size() - literal.size() - at));
            return true;
        }
        const std::size_t found = line.find(literal, at);
        if (found == std::string_view::npos) return false;
        parts.push_back(line.substr(at, found - at));
        at = found + literal.size();
        star = next;
    }
}

bool allDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Digits with a point between each group of three, from the right.
std::string grouped(std::string_view digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string numeroPt(std::int64_t n) {
    const std::uint64_t size =
        n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::string out = grouped(std::to_string(size));
    if (n < 0) out.insert(out.begin(), '-');
    return out;
}

std::span<const Wording> wordings() {
    return kWordings;
}

std::string scriptWording(std::string_view line) {
    std::vector<std::string_view> parts;
    for (const Wording& w : kWordings) {
        if (!match(w.printed, line, parts)) continue;
        std::string out;
        std::size_t part = 0;
        for (const char c : w.shown) {
            // A number the script fills in reads in the player's form (24.099).
            if (c == '*' && part < parts.size()) {
                const std::string_view p = parts[part++];
                out += allDigits(p) && p.size() >= 4 ? grouped(p) : std::string(p);
            } else
                out += c;
        }
        return out;
    }
    return std::string(line);
}

Emitter withWording(Emitter emit) {
    return [emit = std::move(emit)](std::string_view kind, std::string_view line) {
        if (kind == "out")
            emit(kind, scriptWording(line));
        else
            emit(kind, line);
    };
}

}  // namespace raz::run
