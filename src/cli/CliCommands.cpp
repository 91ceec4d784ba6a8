/*
 * Builds the command table of plexa2-cli. Each entry pairs the name typed on the command line with
 * its help text and the function that runs it, and entries are added in the order the help lists
 * them. A usage too long for one line continues on further lines, each begun with a newline and
 * indented.
 */
#include "CliCommands.h"

juce::Array<CliCommand> getCliCommands()
{
    juce::Array<CliCommand> commands;
    // Each entry is built in place from a brace list in CliCommand's field order: name, usage,
    // then the function.
    commands.add (
        { "drives",
          "drives [--json]       list the drives and whether each may be offered as a target",
          runDrives });
    commands.add (
        { "scan-library",
          "scan-library          list the songs and playlists of the Project Library with their checks",
          runScanLibrary });
    commands.add (
        { "scan-target",
          "scan-target TARGET    list the songs and playlists on a target folder or disk (unfinished song folders are removed)",
          runScanTarget });
    commands.add (
        { "plan",
          "plan --target DIR --model MODEL [--mode quick|force] [--unit 0..4] ITEM...\n                        what an export of the items would do on the target",
          runPlan });
    commands.add (
        { "export",
          "export --target DIR --model MODEL [--mode quick|force] [--unit 0..4] [--verify|--no-verify] [--dither] ITEM...\n                        export songs (.songprj) and playlists (.playlistprj) to the target;\n                        --verify (the default unless the settings turn it off) reads every song back,\n                        --dither adds TPDF dither where a track loses resolution",
          runExport });
    commands.add (
        { "import",
          "import --source DIR [--session NAME] [--audio-dest DIR] [--split-markers] [--max-size 1|2|3|4] [--sync-mode 0|1|2] [--no-project] ITEM...\n                        import songs, stereo wavs and playlists of a device disk into the libraries",
          runImport });
    commands.add (
        { "eject",
          "eject TARGET          unmount and power off the drive that holds TARGET (through UDisks2)",
          runEject });
    commands.add (
        { "demo",
          "demo DIR              create a Project Library, an Audio File Library and a device disk with sample content in DIR",
          runDemo });
    // The array is returned by value, so each caller gets its own copy of the table.
    return commands;
}
