/*
 * Parses the options every command shares and holds the output state of the process. The
 * constructor takes --json and --quiet, reads the settings from the user's file or from --settings
 * into an in-memory ApplicationProperties attached to Settings, and then applies --project-lib,
 * --audio-lib and --enable over those values. Commands then take their own options with takeOption
 * and takeFlag, and call checkNoOptionsLeft last. out and outUtf8 record that standard output got
 * something, and err keeps every message, so that printJsonFailure can still report a failed
 * --json run as one JSON object.
 */
#include "CliContext.h"
#include "core/Settings.h"
#include "core/Vocabulary.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <iostream>
#include <sys/uio.h>
#include <unistd.h>

CliContext::CliContext (juce::StringArray arguments) : args (std::move (arguments))
{
    json = takeFlag ("--json");
    quiet = takeFlag ("--quiet");

    auto source = Settings::getStorageOptions().getDefaultFile();
    auto settingsFile = takeOption ("--settings");
    if (settingsFile.isNotEmpty())
        source = fileFromArgument (settingsFile);

    // The settings live in memory only: the holder's own file is a name that can never exist
    // (below a device, not a folder), and saving is off, so nothing this process changes reaches
    // the application's settings and nothing is left anywhere.
    auto options = Settings::getStorageOptions();
    options.folderName = "/dev/null";
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    properties.setStorageParameters (options);
    Settings::attachPropertiesHolder (&properties);

    // Values are read from the chosen file into the in-memory holder. The common options are
    // applied afterwards, so they override what the file held.
    auto read = Settings::readValuesInto (*properties.getUserSettings(), source);
    if (read.failed())
    {
        // One named on the command line is what the user asked for: refuse to go on without it.
        // The user's own unreadable file is passed over, as the application sets it aside.
        if (settingsFile.isNotEmpty())
        {
            err ("plexa2-cli: the settings file cannot be read: " + read.getErrorMessage());
            usable = false;
            return;
        }
        err ("plexa2-cli: the settings file cannot be read, the defaults are used: "
             + read.getErrorMessage());
    }

    // applyCommonOptions runs even when a missing option value has already cleared usable, so its
    // options are still removed from the arguments; either failure leaves the context unusable.
    usable = applyCommonOptions() && usable;
}

CliContext::~CliContext()
{
    // Settings is detached before the holder's files close, so it no longer points at this
    // context's properties once the context is gone.
    Settings::attachPropertiesHolder (nullptr);
    properties.closeFiles();
}

bool CliContext::applyCommonOptions()
{
    // All three options are taken before any check can return, so none is left behind for
    // checkNoOptionsLeft to report as unknown.
    auto projectLib = takeOption ("--project-lib");
    auto audioLib = takeOption ("--audio-lib");
    auto enable = takeOption ("--enable");

    if (projectLib.isNotEmpty())
    {
        auto dir = fileFromArgument (projectLib);
        // The Project Library must already be a folder; the Audio File Library path is taken as
        // given.
        if (! dir.isDirectory())
        {
            err ("plexa2-cli: the Project Library folder does not exist: " + dir.getFullPathName());
            return false;
        }
        Settings::setProjectLibraryPath (dir.getFullPathName());
    }
    if (audioLib.isNotEmpty())
        Settings::setAudioLibraryPath (fileFromArgument (audioLib).getFullPathName());

    if (enable.isNotEmpty())
    {
        juce::Array<int> models;
        // An unknown name rejects the whole list before any model is changed. For "--enable
        // Orvex,Zentrix", those two are switched on and every other model from QuenB to Zentrix in
        // enum order is switched off.
        for (auto key : juce::StringArray::fromTokens (enable, ",", {}))
        {
            auto model = deviceModelFromKey (key.trim());
            if (model == DeviceModel::None)
            {
                err ("plexa2-cli: unknown device model '" + key.trim()
                     + "' (use Quen-A, Quen-B, Orvex, Zentrix)");
                return false;
            }
            models.add (model);
        }
        for (int model = DeviceModel::QuenB; model <= DeviceModel::Zentrix; ++model)
            Settings::setDeviceEnabled (models.contains (model), model);
    }
    return true;
}

juce::String CliContext::takeOption (const juce::String& name, const juce::String& fallback)
{
    // Only the first occurrence is taken. A second copy of the option stays in args, and
    // checkNoOptionsLeft then reports it.
    auto index = args.indexOf (name);
    if (index < 0)
        return fallback;
    // When the name is the last argument, it is still removed, so it is reported once here rather
    // than again as unknown.
    if (index + 1 >= args.size())
    {
        args.remove (index);
        err ("plexa2-cli: " + name + " needs a value");
        usable = false;
        return fallback;
    }
    auto value = args[index + 1];
    args.removeRange (index, 2);
    return value;
}

bool CliContext::takeFlag (const juce::String& name)
{
    auto index = args.indexOf (name);
    if (index < 0)
        return false;
    args.remove (index);
    return true;
}

bool CliContext::checkNoOptionsLeft()
{
    // Any remaining argument that begins with "--" counts as unknown. The result also includes
    // usable, so a malformed common option fails here too.
    for (auto& a : args)
    {
        if (a.startsWith ("--"))
        {
            err ("plexa2-cli: unknown option " + a + " (see --help)");
            return false;
        }
    }
    return usable;
}

juce::File CliContext::fileFromArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

namespace
{
std::atomic<bool> printedOutput { false };
juce::CriticalSection errorLock;
juce::StringArray& errorLines()
{
    static juce::StringArray lines;
    return lines;
}
} // namespace

void CliContext::out (const juce::String& text)
{
    printedOutput = true;
    std::cout << text.toStdString() << std::endl;
}

void CliContext::outUtf8 (const std::vector<std::string_view>& pieces)
{
    printedOutput = true;
    // Straight to the descriptor, many pieces per call, behind what the stream already holds.
    std::cout.flush();
    // Each iovec points into the caller's pieces, which stay alive for the whole call, so no text
    // is copied.
    std::vector<iovec> batch;
    auto flushBatch = [&batch] {
        size_t first = 0;
        while (first < batch.size())
        {
            // writev takes at most IOV_MAX buffers per call, so a long batch goes out in slices.
            const auto count = (int) std::min (batch.size() - first, (size_t) IOV_MAX);
            const auto written = ::writev (STDOUT_FILENO, batch.data() + first, count);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break; // a closed pipe or a full disk: the rest has nowhere to go
            // Skip what went out; a piece written in part goes on from where it stopped.
            auto left = (size_t) written;
            // Example: with pieces of 5 and 3 bytes and 6 bytes written, the first piece is
            // skipped whole with 1 byte left over, and the second piece is advanced by that 1 byte
            // to a length of 2.
            while (first < batch.size() && left >= batch[first].iov_len)
                left -= batch[first++].iov_len;
            if (first < batch.size())
            {
                batch[first].iov_base = static_cast<char*> (batch[first].iov_base) + left;
                batch[first].iov_len -= left;
            }
        }
        batch.clear();
    };
    // The extra slot leaves room for the closing newline. A full batch is flushed inside the loop,
    // so the final push always fits in the reserved capacity.
    batch.reserve (std::min (pieces.size() + 1, (size_t) 4 * IOV_MAX));
    for (auto piece : pieces)
    {
        if (piece.empty())
            continue;
        batch.push_back ({ const_cast<char*> (piece.data()), piece.size() });
        if (batch.size() == batch.capacity())
            flushBatch();
    }
    static const char newLine = '\n';
    batch.push_back ({ const_cast<char*> (&newLine), 1 });
    flushBatch();
}

void CliContext::err (const juce::String& text)
{
    {
        const juce::ScopedLock sl (errorLock);
        // The kept copy drops the 12-character "plexa2-cli: " prefix, so "plexa2-cli: unknown
        // option --x" is stored as "unknown option --x"; the printed line keeps the prefix.
        errorLines().add (text.startsWith ("plexa2-cli: ") ? text.substring (12) : text);
    }
    std::cerr << text.toStdString() << std::endl;
}

bool CliContext::hasPrintedOutput() { return printedOutput; }

void CliContext::printJsonFailure (int exitCode)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("ok", false);
    o->setProperty ("exitCode", exitCode);
    {
        const juce::ScopedLock sl (errorLock);
        // Every kept message is joined with newlines into one "error" string, under the same lock
        // that err uses.
        o->setProperty ("error", errorLines().joinIntoString ("\n"));
    }
    out (juce::JSON::toString (juce::var (o), true));
}
