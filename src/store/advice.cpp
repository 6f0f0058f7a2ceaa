#include "store/advice.h"

namespace ry {
namespace {

// PowerShell reaches a file of the current location through .NET, whose
// own current directory may be another.
std::string powerShellFile(std::string_view name) {
    return "$f = \"$PWD\\" + std::string(name) + "\"; ";
}

}  // namespace

std::string counterFileCommand(Shell shell, std::string_view name,
                               const std::vector<std::string>& values) {
    std::string command;
    if (shell == Shell::Windows) {
        // cmd's echo ends each line with CR LF; the redirection stands before
        // it, where a digit cannot be taken for a handle's number. The form
        // runs in cmd and in PowerShell alike.
        for (const std::string& value : values) {
            command += (command.empty() ? ">" : "& >>") + std::string(name) + " echo " + value;
        }
        return "cmd /c \"" + command + "\"";
    }
    for (const std::string& value : values) command += value + "\\r\\n";
    return "printf '" + command + "' > " + std::string(name);
}

std::string lineEndCommand(Shell shell, std::string_view name) {
    if (shell == Shell::Windows) {
        // Latin-1 reads and writes every byte as it is.
        return powerShellFile(name) +
               "$e = [Text.Encoding]::GetEncoding(28591); [IO.File]::WriteAllText($f, "
               "([IO.File]::ReadAllText($f, $e) -replace '\\r*\\n', \"`r`n\"), $e)";
    }
    // Any CRs already before the LF are taken into the one put there.
    return "sed -i 's/\\r*$/\\r/' " + std::string(name);
}

std::string cp437Command(Shell shell, std::string_view name, std::string_view encoding) {
    const std::string file(name);
    if (shell == Shell::Windows) {
        // Without an encoding .NET reads UTF-8, or UTF-16 by its byte-order
        // mark, and drops the mark.
        const std::string from =
            encoding == "UTF-16LE" ? ", [Text.Encoding]::Unicode" : std::string();
        return powerShellFile(name) + "[IO.File]::WriteAllText($f, [IO.File]::ReadAllText($f" +
               from + "), [Text.Encoding]::GetEncoding(437))";
    }
    return "iconv -f " + std::string(encoding) + " -t CP437//TRANSLIT " + file + " > " + file +
           ".437 && mv " + file + ".437 " + file;
}

std::string byteOrderMarkCommand(Shell shell, std::string_view name) {
    if (shell == Shell::Windows) return cp437Command(shell, name, "UTF-8");
    return "sed -i '1s/^\\xEF\\xBB\\xBF//' " + std::string(name);
}

}  // namespace ry
