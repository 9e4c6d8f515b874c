#include "Vrn_StandaloneFilterApp.h"

#include "engine/PluginProcessor.h"
#include "library/SafeFiles.h"
#include "platform/QueuedDisplayInput.h"
#include "platform/SingleInstanceLock.h"

#include <BinaryData.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace VrnStandalone
{
/*  Construction, in this order: the data folder's lock (a later instance
    stops here), the splash image, the standalone wrapper type, the settings
    file's options, the screen saver, and the splash's removal once 0.5 s
    have passed and the event loop runs (that is, after initialise). */
StandaloneFilterApp::StandaloneFilterApp()
{
    instanceLock = std::make_unique<SingleInstanceLock> (PluginProjectAudioProcessor::defaultDataFolder(),
                                                         [this] { bringWindowToFront(); });
    if (instanceLock->isHeldElsewhere())
        return;

    showSplash();

    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;

    // The framework parses the settings file itself when it is first asked
    // for it: an unreadable file is moved aside first.
    properties.setStorageParameters (settingsOptions());
    SafeFiles::checkFrameworkPropertiesFile (settingsOptions().getDefaultFile(), "PROPERTIES");

    juce::Desktop::setScreenSaverEnabled (false);

    if (auto* s = dynamic_cast<juce::SplashScreen*> (splash.getComponent()))
        s->deleteAfterDelay (juce::RelativeTime::seconds (0.5), false);
}

StandaloneFilterApp::~StandaloneFilterApp()
{
    window = nullptr;
}

void StandaloneFilterApp::showSplash()
{
    const auto resourceName = juce::String (splashResourceFile).replaceCharacter ('.', '_').removeCharacters ("-");
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return;

    const auto image = juce::ImageCache::getFromMemory (data, size);
    if (image.isValid())
        splash = new juce::SplashScreen (getApplicationName(), image, false); // deletes itself
}

juce::File StandaloneFilterApp::settingsFolder()
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto ownFolder = appData.getChildFile ("Tovrana2");

    return ownFolder.exists() ? ownFolder : PluginProjectAudioProcessor::defaultDataFolder();
}

juce::PropertiesFile::Options StandaloneFilterApp::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tovrana2";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = settingsFolder().getFullPathName() + juce::File::getSeparatorString();
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

//==============================================================================
void StandaloneFilterApp::initialise (const juce::String&)
{
    if (instanceLock->isHeldElsewhere())
    {
        instanceLock->askHolderToComeForward();
        quit();
        return;
    }

    // Before the window: a signal during start-up is answered once the event
    // loop runs, through the ordinary quit.
    shutdownSignals.start ([this] { systemRequestedQuit(); });

    // A click or key that arrived while the program talked to the display
    // is handled even when nothing else comes after it.
    queuedInput = std::make_unique<QueuedDisplayInput>();

    window.reset (createWindow());
    window->setVisible (true);
}

StandaloneFilterWindow* StandaloneFilterApp::createWindow()
{
    return new StandaloneFilterWindow (getApplicationName(),
                                       juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                       properties.getUserSettings(),
                                       false);
}

void StandaloneFilterApp::shutdown()
{
    shutdownSignals.stop();
    queuedInput = nullptr;
    window = nullptr;
    properties.saveIfNeeded();

    // Quitting within 0.5 s of the start leaves the splash to nobody.
    if (splash != nullptr)
        delete splash.getComponent();
}

void StandaloneFilterApp::systemRequestedQuit()
{
    if (window != nullptr)
        if (auto* holder = window->getPluginHolder())
            holder->savePluginState();

    if (dismissModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}

bool StandaloneFilterApp::dismissModalComponents()
{
    auto& modalManager = *juce::ModalComponentManager::getInstance();
    const auto count = modalManager.getNumModalComponents();

    if (count == 0)
        return false;

    // Index 0 is the one opened last; collected first, because leaving the
    // modal state changes the list.
    juce::Array<juce::Component::SafePointer<juce::Component>> opened;
    for (int i = count; --i >= 0;)
        opened.add (modalManager.getModalComponent (i));

    for (auto& component : opened)
        if (component != nullptr)
            component->exitModalState (0);

    return true;
}

void StandaloneFilterApp::bringWindowToFront()
{
    if (window == nullptr)
        return;

    window->setMinimised (false);
    window->toFront (true);
}
} // namespace VrnStandalone
