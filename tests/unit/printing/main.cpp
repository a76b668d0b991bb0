// One test program for printing: the text rules, the two renderers, the dispatch and
// the printer's condition.

#include <QGuiApplication>

int RunPrintTextTests(int argc, char** argv);
int RunReceiptTests(int argc, char** argv);
int RunSlipTests(int argc, char** argv);
int RunDispatchTests(int argc, char** argv);
int RunPrinterStatusTests(int argc, char** argv);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // image plug-ins for the logo cases
    int failed = 0;
    failed += RunPrintTextTests(argc, argv);
    failed += RunReceiptTests(argc, argv);
    failed += RunSlipTests(argc, argv);
    failed += RunDispatchTests(argc, argv);
    failed += RunPrinterStatusTests(argc, argv);
    return failed;
}
