# Each folder is one subsystem; its files split between the core (no Widgets) and the windows.

set(QM_CORE_SOURCES
    app/AppState.h
    app/AsciiText.h
    app/AtomicFile.h app/AtomicFile.cpp
    app/Clock.h app/Clock.cpp
    app/Interface.h app/Interface.cpp
    app/ManualPage.h app/ManualPage.cpp
    app/Settings.h app/Settings.cpp
    app/SignalCloser.h app/SignalCloser.cpp
    app/WorkFolder.h app/WorkFolder.cpp
    bitimage/BitImage.h
    bitimage/BitImageFile.h bitimage/BitImageFile.cpp
    bitimage/BitImageName.h bitimage/BitImageName.cpp
    bitimage/BmpExport.h bitimage/BmpExport.cpp
    bitimage/Canvas.h bitimage/Canvas.cpp
    bitimage/PictureDots.h bitimage/PictureDots.cpp
    bitimage/PictureEnd.h bitimage/PictureEnd.cpp
    bitimage/PictureImport.h bitimage/PictureImport.cpp
    bitimage/PictureRows.h bitimage/PictureRows.cpp
    bitimage/UndoStack.h bitimage/UndoStack.cpp
    printer/link/Devices.h printer/link/Devices.cpp
    printer/link/HexText.h printer/link/HexText.cpp
    printer/link/ModemLines.h printer/link/ModemLines.cpp
    printer/link/AnswerReader.h printer/link/AnswerReader.cpp
    printer/link/SocketDrain.h printer/link/SocketDrain.cpp
    printer/link/LanConnection.h printer/link/LanConnection.cpp
    printer/link/ChannelTransport.h printer/link/ChannelTransport.cpp
    printer/link/FileTransport.h printer/link/FileTransport.cpp
    printer/link/SerialTransport.h printer/link/SerialTransport.cpp
    printer/link/DeviceTransport.h printer/link/DeviceTransport.cpp
    printer/link/LanTransport.h printer/link/LanTransport.cpp
    printer/link/OutputChannel.h printer/link/OutputChannel.cpp
    printer/ops/PrinterAnswers.h printer/ops/PrinterAnswers.cpp
    printer/ops/PrinterCommands.h printer/ops/PrinterCommands.cpp
    printer/ops/SendHistory.h printer/ops/SendHistory.cpp
    printer/ops/SendPlan.h printer/ops/SendPlan.cpp
    printer/ops/Transfers.h printer/ops/Transfers.cpp
    virtualprinter/CodeTables.h virtualprinter/CodeTables.cpp
    virtualprinter/CommandReader.cpp
    virtualprinter/DotImage.h
    virtualprinter/EscPosCommands.h virtualprinter/EscPosCommands.cpp
    virtualprinter/GraphicsCommands.cpp
    virtualprinter/NvCommands.cpp
    virtualprinter/NvStore.h virtualprinter/NvStore.cpp
    virtualprinter/PrintCommands.cpp
    virtualprinter/SettingCommands.cpp
    virtualprinter/ReceiptCodes.h virtualprinter/ReceiptCodes.cpp virtualprinter/ReceiptCodesDetail.h virtualprinter/ReceiptCodesGs1.cpp virtualprinter/ReceiptCodes2D.cpp
    virtualprinter/ReceiptComposer.h virtualprinter/ComposerWords.h virtualprinter/ReceiptComposer.cpp virtualprinter/ReceiptComposerCodes.cpp virtualprinter/ReceiptComposerLayout.cpp virtualprinter/PageMode.cpp virtualprinter/ReceiptPage.h virtualprinter/ReceiptPage.cpp virtualprinter/BufferGraphics.cpp virtualprinter/PrinterModels.h virtualprinter/PrinterModels.cpp
    virtualprinter/ReceiptFont.h virtualprinter/ReceiptFont.cpp
    virtualprinter/ReceiptGlyphs.h virtualprinter/ReceiptGlyphs.cpp
    virtualprinter/ReceiptLine.h virtualprinter/ReceiptLine.cpp
    virtualprinter/ReceiptPaper.h virtualprinter/ReceiptPaper.cpp
    virtualprinter/StatusAnswers.cpp
    virtualprinter/VirtualPrinter.h virtualprinter/VirtualPrinter.cpp
    virtualprinter/VirtualPrinterDetail.h
    virtualprinter/VirtualPrinterOutput.h virtualprinter/VirtualPrinterOutput.cpp
    virtualprinter/VirtualPrinterServer.h virtualprinter/VirtualPrinterServer.cpp
    edit/EditPixels.h edit/EditPixels.cpp
    edit/FrameDots.h
    edit/Rescale.h edit/Rescale.cpp
)

set(QM_UI_SOURCES
    app/DlgTitle.h app/DlgTitle.cpp
    app/FileDialogFacade.h app/FileDialogFacade.cpp
    app/Forms.h
    app/Keyboard.h app/Keyboard.cpp
    app/CommandContext.h app/CommandContext.cpp
    app/DesktopCommands.h app/DesktopCommands.cpp
    app/DlgManual.h app/DlgManual.cpp
    app/ScreenFit.h app/ScreenFit.cpp
    app/Main.h app/Main.cpp
    app/MainUi.h
    app/MessageBoxFacade.h app/MessageBoxFacade.cpp
    app/Services.h
    app/UpDown.h app/UpDown.cpp
    bitimage/BitImageCommands.h bitimage/BitImageCommands.cpp
    bitimage/BitImageFileCommands.h bitimage/BitImageFileCommands.cpp
    bitimage/BmpExportCommand.h bitimage/BmpExportCommand.cpp
    bitimage/CanvasView.h bitimage/CanvasView.cpp
    bitimage/DlgBISiz.h bitimage/DlgBISiz.cpp
    bitimage/DlgDots.h bitimage/DlgDots.cpp
    bitimage/DlgSave.h bitimage/DlgSave.cpp
    bitimage/OpenPictureCommand.h bitimage/OpenPictureCommand.cpp
    bitimage/PictureDotsCommands.h bitimage/PictureDotsCommands.cpp
    printer/link/DlgIFSet.h printer/link/DlgIFSet.cpp
    printer/link/PrinterLinkCommands.h printer/link/PrinterLinkCommands.cpp
    printer/ops/DlgNVOut.h printer/ops/DlgNVOut.cpp
    printer/ops/DlgNVPrn.h printer/ops/DlgNVPrn.cpp
    printer/ops/RegistrationCommands.h printer/ops/RegistrationCommands.cpp
    printer/ops/TransferCommands.h printer/ops/TransferCommands.cpp
    edit/DlgReduc.h edit/DlgReduc.cpp
    edit/DlgScrol.h edit/DlgScrol.cpp
    edit/EditCommands.h edit/EditCommands.cpp
    edit/PlacementCommands.h edit/PlacementCommands.cpp
    printer/ops/SendHistoryCommand.h printer/ops/SendHistoryCommand.cpp
)

# The virtual printer's web page: Qt HTTP Server, for the tool and its tests only.
set(QM_WEB_SOURCES
    virtualprinter/WebPage.h virtualprinter/WebPage.cpp
    virtualprinter/WebPageGate.h virtualprinter/WebPageGate.cpp
    virtualprinter/web/web.qrc
)

# The command-line tool: the core library and these.
set(QM_CLI_SOURCES
    cli/main.cpp
    cli/Cli.h cli/Cli.cpp
    cli/Destination.h cli/Destination.cpp
    cli/DestinationList.h cli/DestinationList.cpp
    cli/FileCommands.cpp
    cli/HistoryCommand.cpp
    cli/JobRunner.h cli/JobRunner.cpp
    cli/PacedSends.h cli/PacedSends.cpp
    cli/PictureInput.h cli/PictureInput.cpp
    cli/PreparedSend.h cli/PreparedSend.cpp
    cli/SendCommands.cpp
    cli/SendJob.h cli/SendJob.cpp
    cli/SendReport.h cli/SendReport.cpp
    cli/TerminalProgress.h cli/TerminalProgress.cpp
    cli/VirtualPrinterCommands.cpp
)
