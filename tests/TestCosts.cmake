# Seconds the longer tests took on two cores with four tests at once (the plain build, then the
# address-sanitizer build with two at once), measured from a run of the whole suite. ctest starts the
# dearest tests first, so the long ones do not end up last with the cores idle beside them; once a build
# folder has run its tests, ctest orders by its own measurements (Testing/Temporary/CTestCostData.txt)
# and this table only orders the first run. Read by ctest after the discovered tests;
# ORVANE_TEST_COST_COLUMN is 0 for the plain build and 1 for the sanitized one. A name that no longer
# exists is passed over.
set(orvane_test_costs
    [=[OrvaneProgramScreen.TheFlatKeyboardStripsButtonsChangeTheNotesHeard]=] 113 262
    [=[OrvaneProgramScreen.InSplit2TheEffectsChangeLayerTwosNotesOnly]=] 109 193
    [=[OrvaneWindowPlayer.ASongPickedInThePlayerKeepsItsTime]=] 103 114
    [=[OrvaneWindowPlayer.TheDemoSongPlaysAtTheLevelItRenders]=] 94 101
    [=[OrvaneProgramScreen.DistortionDelayAndHallReverbPickedOnTheScreenAreHeard]=] 83 85
    [=[ScreenHarness.TheScreenshotToolWritesEveryScreenWithoutADisplay]=] 80 102
    [=[OrvaneHeadless.LiveSongKeepsItsTime]=] 64 65
    [=[HostRates/OfflineHostPresets.EveryFactoryPresetPlaysTheDensePassageBelowFullScale/96000]=] 60 37
    [=[OrvaneWindow.EndsCleanlyRightAfterEachScreenIsOpened]=] 58 78
    [=[OrvaneProgramScreen.AVariationSteppedOnThePanelIsHeardAndNamedThereWhileTheProgramKeepsItsName]=] 57 64
    [=[HostRates/OfflineHostPresets.EveryFactoryPresetPlaysTheDensePassageBelowFullScale/48000]=] 55 31
    [=[Songs/OrvaneHeadlessSongs.LiveSongPlaysAtTheLevelItRenders/"demo"]=] 47 53
    [=[HostRates/OfflineHostPresets.EveryFactoryPresetPlaysTheDensePassageBelowFullScale/44100]=] 45 31
    [=[OrvaneWindow.KilledAFewSecondsAfterAProgramWasPickedTheNextStartBringsItBack]=] 40 43
    [=[FactoryFixture.StepTypedValueAndDragMoveTheParameterByWhatTheCellShowsAndTheSoundFollows]=] 32 32
    [=[AllInstruments/FactoryDensePassageTest.EveryProgramStaysBelowFullScaleThroughTheOutputStage/BramelAPiano]=] 30 0
    [=[UiAssets.TheToolDrawsTheSameBytesOnEveryRun]=] 19 16
    [=[AllInstruments/FactoryRepeatabilityTest.EveryProgramRendersOneInputTheSameTwice/BramelAPiano]=] 18 27
    [=[Songs/OrvaneHeadlessSongs.LiveSongPlaysAtTheLevelItRenders/"phrase"]=] 18 18
    [=[ScreenshotHarness.EachProgramScreenShowsItsInstrumentsFirstProgram]=] 17 24
    [=[AllInstruments/FactoryLoudnessTest.PhrasesAtTheTargetLoudnessAndHardChordsWithHeadroom/BramelAPiano]=] 16 0
    [=[SetListApp.SongsOfHostileNumbersLoadPlayAndSaveInRange]=] 16 16
    [=[JalvUi.APianoLevelAndAMasterEffectKnobDraggedToTheirMinimumStayThereAfterTheRelease]=] 15 0
    [=[FactoryFixture.EveryCellOfEveryProgramAndVariationShowsAValue]=] 13 29
    [=[Ardour.AProgramChosenInTheHostSoundsInTheExportAndIsInTheStateAfterTheSessionIsLoadedAgain]=] 11 0
    [=[Jalv.RunsThePluginForTenSecondsWithMidiFromAJackClient]=] 11 0
    [=[HostRates/OfflineHostPresets.EveryFactoryPresetPlaysAHeldCInTune/96000]=] 11 3
    [=[OrvaneWindow.HeaderOpensTheSettingsPopoverAndTheVelocityPane]=] 10 21
    [=[ProgramLayerThreads.MainAndSequencerThreadsShareTheLayer]=] 10 10
    [=[Lv2Window.LearningKeepsTheLastValidControllerAndTheWindowSeesIt]=] 10 10
    [=[SetListApp.PresetSongsLoadIntoTheRealLayersAndProgramChangesSelectSongs]=] 10 10
    [=[OrvaneWindow.OpensItsWindowStepsAProgramStopsInTheBackgroundAndEndsWhenClosed]=] 10 12
    [=[AllInstruments/FactoryDensePassageTest.EveryProgramStaysBelowFullScaleThroughTheOutputStage/BramelVA]=] 8 0
    [=[AllInstruments/FactoryDensePassageTest.EveryProgramStaysBelowFullScaleThroughTheOutputStage/BramelSample]=] 8 0
    [=[JackOutput.SineRenderedThroughRtAudioArrivesWholeWithoutXruns]=] 8 8
    [=[JalvUi.TheOrgansRotarySetToFastThenSlowStaysAsSet]=] 8 0
    [=[ServerRates/OrvaneHeadlessRates.PlaysInTuneFromTheReadyLineAtTheServersRate/"44100"]=] 8 8
    [=[ServerRates/OrvaneHeadlessRates.PlaysInTuneFromTheReadyLineAtTheServersRate/"96000"]=] 7 8
    [=[JalvUi.DraggingThePianosLevelKnobSetsItsParameterInThePluginAndComesBackAsAnEcho]=] 7 0
    [=[ServerRates/OrvaneHeadlessRates.PlaysInTuneFromTheReadyLineAtTheServersRate/"48000"]=] 7 8
    [=[SuilUi.TheWindowInAProcessOfItsOwnTalksToItsPluginOverPipes]=] 7 8
    [=[OrvaneRender.DemoSongRendersWholeAndBadFilesAreReported]=] 7 15
    [=[AllInstruments/FactoryDensePassageTest.EveryProgramStaysBelowFullScaleThroughTheOutputStage/BramelEPiano]=] 6 0
    [=[HostRates/OfflineHostPresets.EveryFactoryPresetPlaysAHeldCInTune/48000]=] 6 2
    [=[AllInstruments/FactoryDensePassageTest.EveryProgramStaysBelowFullScaleThroughTheOutputStage/BramelOrgan]=] 6 0
    [=[ScreenshotHarness.LayerEditorsNameTheLoadedPrograms]=] 6 7
    [=[AllInstruments/FactoryDensePassageTest.EveryProgramStaysBelowFullScaleThroughTheOutputStage/BramelClav]=] 6 0
    [=[OrvaneHeadless.PlaysAgainWhenItsJackServerComesBack]=] 6 7
    [=[AllInstruments/FactoryLoudnessTest.PhrasesAtTheTargetLoudnessAndHardChordsWithHeadroom/BramelVA]=] 5 0
    [=[MainWindowBinding.BindsTheTwelveTracksAndMakesTheLayersOnce]=] 5 6
    [=[JalvUi.AnEffectTypePickedInTheWindowComesBackFromThePluginBeforeItsDefaultEditsAreSent]=] 5 0
    [=[OrvaneHeadless.OutputControlChangeLowersAndRestoresTheLevel]=] 5 6
    [=[HostRates/OfflineHostPresets.EveryFactoryPresetPlaysAHeldCInTune/44100]=] 5 2
    [=[AllInstruments/FactoryLoudnessTest.PhrasesAtTheTargetLoudnessAndHardChordsWithHeadroom/BramelEPiano]=] 5 0
    [=[JackOutput.ServerThatGoesAwayStopsTheOutputAsAnInterruption]=] 5 5
    [=[GalleryWindow.ADragWithTheMouseTurnsTheKnobAndTheScreenshotShowsTheControls]=] 5 5
    [=[OrvaneRender.HeldNoteSoundsInTuneWithoutClipping]=] 5 3
    [=[StorePageTest.TheTurningBoxStaysBetweenTheTitleAndTheDescription]=] 5 5
    [=[StreamingStressTest.ManyVoicesReadExactlyTheFileWithoutLivelock]=] 4 1
    [=[TestServers.ClientsOfOneNameOpenAtOnceOnTheServersOfTwoTests]=] 4 3
    [=[OrvaneRender.TwoRendersOfOneSongAreIdenticalOnABusyMachine]=] 4 10
    [=[SetListApp.MidiFilePlayerPlaysTheDemoSongOnTheRealLayersAndStopsAtItsLength]=] 4 8
    [=[AllInstruments/FactoryRepeatabilityTest.EveryProgramRendersOneInputTheSameTwice/BramelEPiano]=] 4 9
    [=[SelvanPCMSampleCenter.UnusedSamplesAreDeletedAfterTheGraceTime]=] 4 4
    [=[AllInstruments/FactoryLoudnessTest.PhrasesAtTheTargetLoudnessAndHardChordsWithHeadroom/BramelSample]=] 4 0
    [=[SelvanPCMSampleCenter.EndingTheWorkersCollectsAtOnceAndTheNextReleaseStartsThemAgain]=] 4 4
    [=[ReverbPaths.ChunksGiveTheSamplesOfTheFrameByFramePath]=] 4 7
    [=[AllInstruments/FactoryRepeatabilityTest.EveryProgramRendersOneInputTheSameTwice/BramelSample]=] 4 10
    [=[DeveloperMacroEditThreads.StructuralEditsPauseTheRenderingInstance]=] 4 4
    [=[QTGRenderExact.LaneByLaneOscillatorsEqualFrameByFrame]=] 4 4
    [=[VelocityPane.MarksOnlyTheNotesOfTheLayersCurrentTracks]=] 4 4
    [=[CCSettingsScreen.LearnsClearsAndStoresWithTheRealControlLayer]=] 4 5
    [=[CCSettingsScreen.OpensAtTheSectionOfTheFirstLayersInstrument]=] 4 5
    [=[AllInstruments/FactoryRepeatabilityTest.EveryProgramRendersOneInputTheSameTwice/BramelVA]=] 4 14
    [=[Lv2UiHost.TheWindowReopensAndTwoWindowsEachShowTheirOwnPlugin]=] 4 5
    [=[PackageDownloadTest.RunningProgramInstallsPackagesAndUsesTheBackend]=] 4 7
    [=[MasterEffectSound.PickedTypesChangeTheSoundOfTheEditedLayersInstrumentOnly]=] 4 5
    [=[ScreenshotHarness.TheMainWindowShowsTheRealProgramAndItsMasterEffects]=] 4 5
    [=[ElectricPianoPanel.ReleaseDragReachesTheRealElectricPiano]=] 4 5
    [=[AcousticPianoPanel.LevelKnobAtTheBottomLowersAHeldNoteOfTheRealEngineBy20dB]=] 4 5
    [=[MainWindowBinding.TheLayerButtonMovesTheHeaderAndTheLayerEnableRuleMovesTheScreen]=] 4 5
    [=[SheetScreens.SheetsOverAPageAreOpaqueOnceShown]=] 4 5
    [=[SetListScreen.TheMainWindowsPictureShowsThePage]=] 3 5
    [=[DeveloperStudioTest.TrackRowOpensTheDeveloperScreenWithTheTrackMarked]=] 3 5
    [=[OrvaneWindow.OpensTheVoicingEditorInASecondWindowLetsItGoWhenClosedAndOpensItAgain]=] 3 26
    [=[DeveloperStudioTest.MovingAPluginRowReordersTheTrackWhenTheEngineHasMovedIt]=] 3 5
    [=[BackendClientTest.ResourcesAreFetchedOnceAndKeptCurrent]=] 3 5
    [=[PackageDownloadTest.BadAnswersAndArchivesChangeNothing]=] 3 5
    [=[MainWindowHeader.LevelMetersShowThePeakWithTheHeadroom]=] 3 4
    [=[AllInstruments/FactoryRepeatabilityTest.EveryProgramRendersOneInputTheSameTwice/BramelClav]=] 3 7
    [=[BackendClientTest.SettingsReportKeepsOneObjectPerInstallation]=] 3 5
    [=[BackendClientTest.BoundAsTheHostedServicesOnlyWhenConfigured]=] 3 4
    [=[OrvaneWindow.DeveloperHostOpensTheStudioAndATracksDeveloperScreen]=] 3 17
    [=[OrvaneHeadless.PlaysIntoJackAndSavesSettingsOnSigterm]=] 3 22
    [=[AllInstruments/FactoryRepeatabilityTest.EveryProgramRendersOneInputTheSameTwice/BramelOrgan]=] 2 6
    [=[OrvaneHeadless.TakesNotesOnItsJackMidiPort]=] 2 6
    [=[MainWindowTransportBar.DrivesTheJackTransportOfTheConnectedHost]=] 1 7
    [=[OrvaneHeadless.TakesNotesOnItsAlsaSequencerPort]=] 1 17
    [=[MidiCiProductThreads.ReceiveThreadReadsWhileTheMainThreadChangesTheApp]=] 0 5
)
set(orvane_all_tests "")
get_cmake_property(orvane_variables VARIABLES)
foreach(variable IN LISTS orvane_variables)
    if(variable MATCHES "_TESTS$")
        list(APPEND orvane_all_tests ${${variable}})
    endif()
endforeach()
list(LENGTH orvane_test_costs orvane_cost_count)
math(EXPR orvane_cost_last "${orvane_cost_count} - 1")
foreach(at RANGE 0 ${orvane_cost_last} 3)
    list(GET orvane_test_costs ${at} name)
    math(EXPR column "${at} + 1 + ${ORVANE_TEST_COST_COLUMN}")
    list(GET orvane_test_costs ${column} cost)
    list(FIND orvane_all_tests "${name}" found)
    if(cost GREATER 0 AND found GREATER -1)
        set_tests_properties("${name}" PROPERTIES COST ${cost})
    endif()
endforeach()
