/*
 * Keeps the list of factory and user presets as a tree scanned from disk, saves the plug-in's
 * parameter state to preset files and merges such files back into it. Ids number the presets
 * through both folders, with 0 kept for the built-in "Initialize"; a scan gives them out afresh,
 * so a preset is found again by its file path. Loading goes from XML to a validated, sanitised
 * tree that is merged into the live state. The manager also listens to that state, and a changed
 * value marks the current preset as modified. Each load clears that mark only after its values are
 * written.
 */
#include "services/PresetManager.h"

#include "services/ApplicationFolders.h"
#include "services/Logger.h"
#include "services/StoredParameters.h"
#include "services/XmlGate.h"

#include <algorithm>
#include <cstring>

#if ! JUCE_WINDOWS
#include <unistd.h>
#endif

namespace tsy
{
namespace
{
const juce::Identifier presetNameId ("preset_name");
const juce::Identifier presetVersionId ("preset_version");
const juce::Identifier productNameId ("product_name");
const juce::Identifier presetFilePathId ("preset_file_path");
const juce::Identifier presetIdId ("preset_id");
const juce::Identifier folderNameId ("preset_folder_name");
const juce::Identifier valueId ("value");
const juce::Identifier idId ("id");
const juce::Identifier presetDataType ("preset_data");
const juce::Identifier factoryFolderType ("factory_folder");
const juce::Identifier userFolderType ("user_folder");

const juce::String presetsSubFolder ("Presets");

// Directory listings come in no particular order here; sorting them the way
// users read names keeps preset ids stable from one scan to the next.
juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToLookFor)
{
    auto children = folder.findChildFiles (whatToLookFor, false, "*");
    // Names that differ only in case compare equal in the first test, so the case-sensitive second
    // one fixes their order: "Pad" and "pad" cannot swap places, and ids, between scans.
    std::sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto nameA = a.getFileName();
        const auto nameB = b.getFileName();
        const auto order = nameA.compareIgnoreCase (nameB);
        return order != 0 ? order < 0 : nameA.compare (nameB) < 0;
    });
    return children;
}

// The longest file name, in UTF-8 bytes, that the folder's file system takes.
int longestFileName (const juce::File& folder)
{
   #if JUCE_WINDOWS
    juce::ignoreUnused (folder);
    return 255; // UTF-16 units; counting UTF-8 bytes against it errs on the safe side
   #else
    // pathconf gives -1 when it fails or when there is no limit, and 255 then stands in. The cap
    // of 4096 keeps the cast to int in range.
    const auto limit = pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    return limit > 0 ? (int) juce::jmin<long> (limit, 4096) : 255;
   #endif
}

std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file)
{
    return XmlGate::parseFile (file);
}

bool hasPresetExtension (const juce::File& file, const juce::String& extension)
{
    // Case-insensitive, as on the systems where presets are also made and shared.
    return file.hasFileExtension (extension);
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state,
                              const ProductInfo& info,
                              const juce::String& extension)
    : parameterState (state), productInfo (info), fileExtension (extension)
{
    // The registry must be full before anything below: the next loop walks it, and saving,
    // "Initialize" and the change listener look parameters up in it.
    for (const auto& row : ConfigCatalogue)
        registry.add (config::createConfig (row));

    // Configs of mode 2 get their default text as a property on the state's root. This happens
    // before the listener is attached, so these writes never reach valueTreePropertyChanged.
    for (const auto& c : registry.configs)
        if (c->mode == 2)
            parameterState.state.setProperty (juce::Identifier (c->id.c_str()),
                                              juce::String::fromUTF8 (c->getInfo()->defaultText.c_str()), nullptr);

    // Made ahead of the first scan, so that a new user starts with an empty folder. If it cannot
    // be made, the scan records a user count of -1 and the factory presets still work.
    const auto userFolder = getDocumentsFolder (productInfo, presetsSubFolder);
    if (userFolder.getFullPathName().isEmpty() || ! userFolder.exists())
        userFolder.createDirectory();

    updatePresetLists (juce::dontSendNotification);
    parameterState.state.addListener (this);
}

PresetManager::~PresetManager()
{
    // The state belongs to the caller and may outlive this object, so it must not keep a pointer
    // to it.
    parameterState.state.removeListener (this);
    // JUCE's weak references turn null from here on, before the members they could reach are
    // destroyed.
    masterReference.clear();
}

//==============================================================================
int PresetManager::updatePresetLists (juce::NotificationType notification)
{
    // The root node itself is kept and only emptied, so handles to it stay valid, while handles to
    // its old children point at detached entries.
    presetList.removeAllChildren (nullptr);
    presetList.removeAllProperties (nullptr);

    // Factory ids start at 1 because 0 is "Initialize". A missing folder gives -1, which counts as
    // no presets further down.
    const auto factoryCount = scanPresetFolder (getAppDataFolder (productInfo, presetsSubFolder), 1, presetList, true, 0);

    // The scan adds no node for a folder without presets, so one is made here when needed:
    // "Initialize" must be listed even with no factory files.
    auto factoryNode = presetList.getOrCreateChildWithName (factoryFolderType, nullptr);
    factoryNode.setProperty (folderNameId, "Factory", nullptr);

    juce::ValueTree initialize (presetDataType);
    initialize.setProperty (presetNameId, "Initialize", nullptr);
    initialize.setProperty (presetIdId, 0, nullptr);
    factoryNode.addChild (initialize, 0, nullptr);

    // User ids follow the factory ones without a gap: 12 factory presets take 1 to 12 and the
    // first user preset gets 13. With no factory folder it gets 1.
    firstUserPresetIndex = juce::jmax (factoryCount, 0) + 1;

    const auto userFolder = getDocumentsFolder (productInfo, presetsSubFolder);
    if (userFolder.getFullPathName().isEmpty() || ! userFolder.exists())
    {
        // Tells a missing user folder apart from an empty one, which gives 0.
        userPresetCount = -1;
    }
    else
    {
        userPresetCount = scanPresetFolder (userFolder, firstUserPresetIndex, presetList, false, 0);

        auto userNode = presetList.getChildWithName (userFolderType);
        if (userNode.isValid())
            userNode.setProperty (folderNameId, "User", nullptr);
    }

    if (notification != juce::dontSendNotification)
        listeners.call ([] (PresetListener& l) { l.presetListChanged(); });

    // One past the last id in use: with 12 factory and 5 user presets this is 13 + 5 = 18.
    return firstUserPresetIndex + juce::jmax (userPresetCount, 0);
}

// Appends one node for this folder to the parent and returns how many presets it and its
// sub-folders hold, or -1 when there is nothing to scan. Ids run on from firstId, files before
// sub-folders, so the numbering has no holes.
int PresetManager::scanPresetFolder (const juce::File& folder, int firstId, juce::ValueTree parent, bool factory, int depth)
{
    // The preset folder itself is depth 0; folders down to depth 3 are read.
    constexpr int deepestFolder = 3;

    if (! folder.isDirectory() || ! parent.isValid())
        return -1;

    juce::ValueTree node (factory ? factoryFolderType : userFolderType);
    node.setProperty (folderNameId, folder.getFileNameWithoutExtension(), nullptr);

    int count = 0;

    for (const auto& file : sortedChildren (folder, juce::File::findFiles))
    {
        if (! hasPresetExtension (file, fileExtension) || file.getFullPathName().isEmpty() || ! file.existsAsFile())
            continue;

        // Each file is read and parsed in full on every scan, since the shown name and the
        // validity come from its contents. A file that does not parse becomes an invalid tree,
        // which the next test skips.
        const auto xml = parsePresetFile (file);
        const auto tree = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();

        if (! isPresetValid (tree))
            continue;

        juce::ValueTree entry (presetDataType);
        entry.setProperty (presetNameId, tree.getProperty (presetNameId, "No Name"), nullptr);
        entry.setProperty (presetFilePathId, file.getFullPathName(), nullptr);
        // Only accepted presets advance the count, so a rejected file uses up no id.
        entry.setProperty (presetIdId, firstId + count, nullptr);
        node.appendChild (entry, nullptr);
        ++count;
    }

    // With firstId 1 and three presets here, the first sub-folder starts at 4; if it holds two,
    // the next starts at 6. A sub-folder that gives -1 must not lower the count, hence the jmax.
    if (depth < deepestFolder)
        for (const auto& subFolder : sortedChildren (folder, juce::File::findDirectories))
            count += juce::jmax (0, scanPresetFolder (subFolder, firstId + count, node, factory, depth + 1));

    // Appended last and only when filled, so branches without presets do not show. A folder whose
    // presets all lie deeper is kept, because its sub-folder's node is already in it.
    if (node.getNumChildren() > 0)
        parent.appendChild (node, nullptr);

    return count;
}

bool PresetManager::isPresetValid (const juce::ValueTree& preset)
{
    if (! preset.isValid())
        return false;

    // With this switch off, a non-empty preset name is all that a valid tree needs.
    if (checkProductAndVersion)
    {
        const auto productName = ProductInfo::text (productInfo.productName);
        // A tree without the property gives an empty text here, which fails like any other
        // product's name. The comparison is exact, case included.
        const auto presetProduct = preset.getProperty (productNameId).toString();

        if (presetProduct != productName)
        {
            Logger::logFault ("Product name mismatch. [" + presetProduct + "] should have been [" + productName + "]");
            return false;
        }

        // A presetVersion of 0 or more takes the place of the version in the file; a negative one
        // means that the file's own is read, or "0" when it has none.
        const auto version = presetVersion >= 0 ? juce::String (presetVersion)
                                                : preset.getProperty (presetVersionId, "0").toString();

        if (! isVersionSupported (version))
            return false;
    }

    return preset.getProperty (presetNameId).toString().isNotEmpty();
}

juce::String PresetManager::getPresetVersionText() const
{
    return presetVersion >= 0 ? juce::String (presetVersion) : ProductInfo::text (productInfo.version);
}

juce::String PresetManager::getPresetFileName (const juce::String& name) const
{
    // A name may hold dots of its own ("Pad 2.5"): the extension is appended,
    // never swapped for the part after the last dot, which could silently
    // overwrite another preset ("Pad 2").
    return name.endsWithIgnoreCase ("." + fileExtension) ? name : name + "." + fileExtension;
}

juce::File PresetManager::getPresetFile (const juce::File& folder, const juce::String& name) const
{
    // Joined as text: File::getChildFile would read a leading "~" as a home
    // folder and "." or ".." as folders.
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + getPresetFileName (name));
}

juce::String PresetManager::findPresetNameFault (const juce::File& folder, const juce::String& name) const
{
    if (! juce::File::isAbsolutePath (folder.getFullPathName()))
        return "the folder is not a full path";

    // A name is shown in the preset bar and read on any system: control
    // characters show as nothing (some throw JUCE's text layout off) and
    // Windows keeps none in a file name.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20)
            return "a name cannot hold control characters";

    const auto fileName = getPresetFileName (name);
    const auto file = getPresetFile (folder, name);
    // An empty name becomes just the dot and extension, which leaves nothing in front of the dot.
    if (file.getFileNameWithoutExtension().isEmpty())
        return "a preset needs a name";
    // A name such as "Pads/Soft" would put the file in a sub-folder, so its parent differs from
    // the folder asked for. The second test catches names whose path does not end in exactly the
    // text that was given.
    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return "a name cannot hold a folder separator";

    // The file is written through a sibling named after it with "_temp" and
    // up to eight hex digits added: that name must fit as well.
    const auto extensionBytes = (int) (fileName.getNumBytesAsUTF8() - file.getFileNameWithoutExtension().getNumBytesAsUTF8());
    // With a limit of 255 and an extension of four bytes, dot included, 255 - 13 - 4 leaves 238
    // bytes. Letters outside ASCII take two or more bytes each, so fewer of them fit.
    const auto longestName = longestFileName (folder) - (int) std::strlen ("_temp00000000") - extensionBytes;
    if ((int) file.getFileNameWithoutExtension().getNumBytesAsUTF8() > longestName)
        return "a name can be at most " + juce::String (longestName) + " bytes long here";
    // An empty text means that the name can be used.
    return {};
}

// Checks the name, writes a reduced copy of the state, rescans the folders and selects the saved
// file. On a false return the preset list and the selection are as before.
bool PresetManager::savePreset (const juce::File& requested)
{
    if (! juce::File::isAbsolutePath (requested.getFullPathName()))
        return false;

    const auto folder = requested.getParentDirectory();
    if (const auto fault = findPresetNameFault (folder, requested.getFileName()); fault.isNotEmpty())
    {
        Logger::logFault ("Refusing preset name [" + requested.getFileName() + "]: " + fault);
        return false;
    }
    // Built again from the name, so that a request for "Pad" and one with the extension already on
    // it lead to the same file.
    const auto file = getPresetFile (folder, requested.getFileName());

    // This is a deep copy, so the properties removed and added below do not touch the live state.
    auto tree = getStateForPreset();

    // Only parameter values may ride on the root: anything else left there
    // (old library attributes included) would be merged back into the state
    // on load, and removing the attributes first fixes their order in the file.
    for (int i = tree.getNumProperties(); --i >= 0;)
    {
        // The loop counts down because removing a property shifts the ones after it, never the
        // ones still to be visited.
        const auto name = tree.getPropertyName (i);
        const auto* entry = registry.find (name.toString().toStdString());
        if (entry == nullptr || entry->type != attributeKind::parameter)
            tree.removeProperty (name, nullptr);
    }

    tree.setProperty (presetVersionId, getPresetVersionText(), nullptr);
    tree.setProperty (productNameId, ProductInfo::text (productInfo.productName), nullptr);
    // The stored name follows the file name without its extension, so the list shows the preset
    // under the name it was saved as.
    tree.setProperty (presetNameId, file.getFileNameWithoutExtension(), nullptr);

    const auto xml = tree.createXml();

    if (xml == nullptr || ! xml->writeTo (file))
    {
        Logger::logFault ("Could not write fileToLoad file [" + file.getFullPathName() + "]");
        return false;
    }

    // The new file can shift the ids of presets sorted after it, so the list must be rebuilt
    // before the file's id is looked up. List listeners run while the old index is still set.
    updatePresetLists (juce::sendNotification);
    // A file saved outside the scanned folders is not in the list; the selection then stays as it
    // was and the save still counts as done.
    selectPresetByFile (file);
    return true;
}

//==============================================================================
void PresetManager::loadPreset (int presetId)
{
    if (presetId == 0)
    {
        // "Initialize" has no file: it sets the catalogue's parameters to their own defaults.
        // Configs without a parameter of that id are passed over.
        for (const auto& c : registry.configs)
        {
            if (auto* parameter = parameterState.getParameter (juce::String::fromUTF8 (c->id.c_str())))
            {
                // The gesture brackets the change for the host, which may be recording automation.
                // The default is already in the 0 to 1 range that setValueNotifyingHost takes.
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (parameter->getDefaultValue());
                parameter->endChangeGesture();
            }
        }

        // Cleared after the parameters are set, since their changes can mark the previous preset
        // as modified. Changes that reach the state tree later, with index 0 selected, equal the
        // defaults and set no mark.
        setPresetDirty (false, juce::sendNotification);
        setSelectedPresetIndex (0, juce::sendNotification);
        return;
    }

    const auto node = findPresetNode (presetList, presetIdId, presetId);
    if (! node.isValid())
        return;

    const auto path = node.getProperty (presetFilePathId).toString();
    // juce::File expects a full path, so an empty or relative text is turned away before one is
    // built.
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);
    // The list dates from the last scan, and the file may have been moved or deleted since.
    if (! file.existsAsFile())
        return;

    // A file that no longer parses (the reader reports why), or is no longer
    // a preset, must not pass for the loaded preset: the state was not
    // replaced by it.
    const auto xml = parsePresetFile (file);
    if (xml == nullptr)
        return;

    if (! loadStateFromXml (xml.get()))
    {
        Logger::logFault ("Could not load preset [" + path + "]");
        return;
    }

    selectPresetByFile (file);
    // When the lookup by path has already found this id, this returns early and sends no second
    // notification.
    setSelectedPresetIndex (presetId, juce::sendNotification);
}

// Replaces the parameter values from parsed XML without changing the selected index, which is left
// to the caller. On false no value has been merged.
bool PresetManager::loadStateFromXml (const juce::XmlElement* xml)
{
    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! isPresetValid (tree) || ! applyPresetTree (tree))
        return false;

    // The merge writes values that can set the modified mark through the listener, so it is
    // cleared afterwards. No state notification is needed, as presetLoaded follows at once.
    setPresetDirty (false, juce::dontSendNotification);
    listeners.call ([] (PresetListener& l) { l.presetLoaded(); });
    return true;
}

// The tree is a handle to shared data, so the three properties removed here are gone from the
// caller's tree too, and it would no longer pass isPresetValid.
bool PresetManager::applyPresetTree (juce::ValueTree preset)
{
    const auto valid = isPresetValid (preset);

    if (valid)
    {
        // These describe the file, not the sound. Left in, the merge would copy them onto the root
        // of the live state.
        preset.removeProperty (presetNameId, nullptr);
        preset.removeProperty (presetVersionId, nullptr);
        preset.removeProperty (productNameId, nullptr);
        // Must come before the merge, which writes whatever the preset tree holds straight into
        // the live state.
        sanitiseStoredParameters (preset, parameterState);
        mergeTreeInto (preset, parameterState.state, 3);
    }

    return valid;
}

juce::ValueTree PresetManager::getStateForPreset()
{
    return parameterState.copyState();
}

bool PresetManager::isVersionSupported (const juce::String&)
{
    return true;
}

// Overwrites and adds but never removes: properties and children found only in the target keep
// their values, so a preset that lacks a parameter leaves it as it is. The target is a handle, so
// writes reach the caller's tree.
void PresetManager::mergeTreeInto (const juce::ValueTree& source, juce::ValueTree target, int depth)
{
    // A start at 3 covers the root and three levels below it. Matched nodes deeper than that stay
    // unchanged, while a child without a match is copied whole at whatever depth.
    if (depth < 0)
        return;

    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName (i);
        target.setProperty (name, source.getProperty (name), nullptr);
    }

    for (const auto& child : source)
    {
        // No tree carries this name, so a child without properties matches by type only.
        const juce::Identifier key = child.getNumProperties() > 0 ? child.getPropertyName (0)
                                                                  : juce::Identifier ("***invalidPropName***");
        // The first property serves as the key: a child that starts with id="mix" looks for a
        // target child whose id is "mix", wherever it stands, so the order of the parameters may
        // differ.
        const auto& keyValue = child.getProperty (key);

        juce::ValueTree match;

        for (const auto& candidate : target)
        {
            if (const auto* value = candidate.getPropertyPointer (key); value != nullptr && *value == keyValue)
            {
                match = candidate;
                break;
            }
        }

        if (! match.isValid())
            match = target.getChildWithName (child.getType());

        if (match.isValid())
            mergeTreeInto (child, match, depth - 1);
        else
            target.appendChild (child.createCopy(), nullptr);
    }
}

//==============================================================================
void PresetManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Once the mark is set, further changes have nothing to add, so a dragged control costs one
    // notification and not one for each step.
    if (property != valueId || modified)
        return;

    // For a preset from a file, any value change counts, even one that returns to the saved value.
    // Only "Initialize" is compared with known values, the defaults.
    if (currentPresetIndex != 0)
    {
        setPresetDirty (true, juce::sendNotification);
        return;
    }

    const auto id = tree.getProperty (idId).toString();

    // Parameters without a catalogue entry are not reset by "Initialize", so
    // their changes never mark it as modified.
    if (registry.find (id.toStdString()) == nullptr)
        return;

    if (differsFromParameterDefault (id, tree.getProperty (valueId).toString()))
        setPresetDirty (true, juce::sendNotification);
}

bool PresetManager::differsFromParameterDefault (const juce::String& id, const juce::String& valueText) const
{
    // "Initialize" sets each parameter to its own default; the catalogue's
    // default texts are display hints on other scales ("scale" 50 against 100).
    auto* parameter = parameterState.getParameter (id);
    if (parameter == nullptr)
        return false;

    // The tree stores values in the parameter's own units while getDefaultValue is normalised: on
    // a linear range of 0 to 200, a default of 0.5 becomes 100 before it is compared.
    const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
    return ! juce::approximatelyEqual (defaultValue, valueText.getFloatValue());
}

void PresetManager::setPresetDirty (bool isDirty, juce::NotificationType notification)
{
    // Listeners hear of real changes only, so callers may set the same value again freely.
    if (isDirty == modified)
        return;

    modified = isDirty;
    announceStateChange (notification);
}

void PresetManager::setSelectedPresetIndex (int newIndex, juce::NotificationType notification)
{
    if (newIndex == currentPresetIndex)
        return;

    currentPresetIndex = newIndex;
    announceStateChange (notification);
}

void PresetManager::announceStateChange (juce::NotificationType notification)
{
    if (notification != juce::dontSendNotification)
        listeners.call ([] (PresetListener& l) { l.presetStateChanged(); });
}

void PresetManager::selectPresetByFile (const juce::File& file)
{
    const auto node = findPresetNode (presetList, presetFilePathId, file.getFullPathName());
    if (! node.isValid())
        return;

    // Folder nodes carry no file path, so the match is a preset entry; the -1 covers one without
    // an id.
    const int id = node.getProperty (presetIdId, -1);
    if (id >= 0)
        setSelectedPresetIndex (id, juce::sendNotification);
}

// Searches the root and everything below it with a stack of its own instead of recursion. An
// invalid tree means not found; a found node is a handle into the searched tree, so changing it
// would change the list.
juce::ValueTree PresetManager::findPresetNode (const juce::ValueTree& root, const juce::Identifier& property, const juce::var& value) const
{
    juce::Array<juce::ValueTree> stack { root };

    while (! stack.isEmpty())
    {
        const auto node = stack.removeAndReturn (stack.size() - 1);

        if (const auto* found = node.getPropertyPointer (property); found != nullptr && *found == value)
            return node;

        for (const auto& child : node)
            stack.add (child);
    }

    return {};
}

// An id can be missing after a rescan that found fewer presets, and it then reads as "No Preset".
juce::String PresetManager::getPresetName (int presetId) const
{
    const auto node = findPresetNode (presetList, presetIdId, presetId);
    if (! node.isValid())
        return "No Preset";

    return node.getProperty (presetNameId, "Untitled Preset").toString();
}

juce::String PresetManager::getCurrentPresetName() const
{
    if (currentPresetIndex < 0)
        return "No Preset";

    const auto name = getPresetName (currentPresetIndex);
    // A modified preset called "Pad" shows as "Pad (*)". This text is for display and does not
    // match the stored name.
    return modified ? name + " (*)" : name;
}
} // namespace tsy
