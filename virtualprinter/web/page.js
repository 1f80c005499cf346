// The virtual printer's page: the printers on the left, the chosen one on the right, kept up to
// date by the server's events. Text from the printer is only ever set as text, never as markup.
"use strict";

const state = { printers: new Map(), chosen: 0, maxStreams: 0, live: false, loading: false, pending: [], older: 0 };

function el(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) node.setAttribute(name, value);
    for (const child of children) node.append(child);
    return node;
}

async function getJson(path) {
    const response = await fetch(path, { cache: "no-store" });
    if (!response.ok) throw new Error(path + ": " + response.status);
    return response.json();
}

const kindWords = {
    "refused": "refused: ",
    "warning": "warning: ",
    "cut-short": "cut short: ",
};

function linesList(lines, leftOut) {
    const list = el("ol", { class: "lines" });
    for (const line of lines) {
        list.append(el("li", { class: line.kind }, el("span", { class: "at" }, "@" + line.offset + " "),
                       (kindWords[line.kind] || "") + line.text));
    }
    if (leftOut > 0) list.append(el("li", { class: "warning more" }, leftOut + (leftOut === 1 ? " more line" : " more lines")));
    return list;
}

function receiptCard(port, receipt) {
    const src = "/printers/" + port + "/receipts/" + encodeURIComponent(receipt.name);
    const picture = el("img", { class: "dots receipt-picture", src: src, width: receipt.width, height: receipt.height,
                                alt: receipt.name, loading: "lazy" });
    const about = el("div", { class: "about" },
        el("h4", {}, receipt.name),
        el("div", {}, receipt.width + " × " + receipt.height + " dots, " +
                      (receipt.connection ? "connection " + receipt.connection : "printed in an earlier run") +
                      (receipt.cut ? "" : ", the stream ended before a cut") + " · ",
           el("a", { href: src, download: receipt.name }, "Download")),
        linesList(receipt.lines, receipt.linesLeftOut));
    return el("article", { class: "receipt", id: "receipt-" + port + "-" + receipt.name }, picture, about);
}

function nvSection(detail) {
    const section = el("section", { class: "nv-memory" }, el("h3", {}, "NV memory"));
    const pictures = el("div", { class: "nv" });
    const v = "?writes=" + detail.nvWrites;
    for (const image of detail.nvImages) {
        pictures.append(el("figure", {},
            el("img", { class: "dots", src: "/printers/" + detail.port + "/nv/images/" + image.number + ".png" + v,
                        width: image.width, height: image.height, alt: "NV bit image " + image.number }),
            el("figcaption", {}, "NV bit image " + image.number + ": " + image.width + " × " + image.height +
                                 " dots, " + image.bytes + " bytes")));
    }
    for (const graphic of detail.nvGraphics) {
        pictures.append(el("figure", {},
            el("img", { class: "dots", src: "/printers/" + detail.port + "/nv/graphics/" + graphic.id + ".png" + v,
                        width: graphic.width, height: graphic.height, alt: "NV graphic " + graphic.key }),
            el("figcaption", {}, "NV graphic key \"" + graphic.key + "\": " + graphic.width + " × " + graphic.height +
                                 " dots, " + graphic.bytes + " bytes")));
    }
    if (!pictures.childElementCount) pictures.append(el("p", { class: "empty" }, "Nothing stored."));
    section.append(pictures);
    return section;
}

function stateSection(detail) {
    const table = el("table", { class: "state" });
    for (const [name, value] of detail.state) table.append(el("tr", {}, el("th", {}, name), el("td", {}, value)));
    const section = el("section", { class: "state" }, el("h3", {}, "State"), table);
    if (detail.lastLines.length) {
        section.append(el("p", {}, "The last connection after its last receipt:"),
                       linesList(detail.lastLines, detail.lastLinesLeftOut));
    }
    return section;
}

// The server gives the receipts a page at a time; older ones come on asking.
function olderButton(port) {
    const button = el("button", { id: "older-receipts", type: "button" }, "Older receipts");
    button.addEventListener("click", async () => {
        button.disabled = true;
        const detail = await getJson("/api/printers/" + port + "?before=" + state.older);
        if (port !== state.chosen) return;
        const receipts = document.getElementById("receipts");
        for (const receipt of detail.receipts) {
            if (!document.getElementById("receipt-" + port + "-" + receipt.name))
                receipts.append(receiptCard(port, receipt));
        }
        state.older = detail.older;
        if (detail.older) button.disabled = false;
        else button.remove();
    });
    return button;
}

function renderPrinter(detail) {
    const main = document.getElementById("printer");
    const receipts = el("section", { class: "receipts", id: "receipts" });
    for (const receipt of detail.receipts) receipts.append(receiptCard(detail.port, receipt));
    if (!detail.receipts.length) receipts.append(el("p", { class: "empty", id: "no-receipts" }, "No receipt yet."));
    state.older = detail.older;
    main.replaceChildren(el("h2", {}, "Printer on port " + detail.port), el("div", { id: "printer-state" },
        stateSection(detail), nvSection(detail)), el("h3", {}, "Receipts, newest first"), receipts);
    if (detail.older) main.append(olderButton(detail.port));
}

async function refreshPrinterState(port) {
    const detail = await getJson("/api/printers/" + port);
    if (port !== state.chosen) return;
    document.getElementById("printer-state").replaceChildren(stateSection(detail), nvSection(detail));
}

function renderList() {
    const nav = document.getElementById("printers");
    nav.replaceChildren();
    for (const [port, printer] of state.printers) {
        const link = el("a", { href: "#" + port, id: "printer-" + port }, el("span", {}, "Port " + port),
                        el("span", { class: "count" }, String(printer.printed)));
        if (port === state.chosen) link.classList.add("chosen");
        nav.append(link);
    }
}

async function choose(port) {
    if (!state.printers.has(port)) port = state.printers.keys().next().value;
    if (port === undefined) return;
    state.chosen = port;
    const link = document.getElementById("printer-" + port);
    for (const a of document.querySelectorAll("#printers a")) a.classList.toggle("chosen", a === link);
    if (link) link.classList.remove("new");
    // Receipts that come while the printer loads are kept, and shown after it unless it had them.
    state.loading = true;
    state.pending = [];
    try {
        const detail = await getJson("/api/printers/" + port);
        if (port !== state.chosen) return;
        renderPrinter(detail);
    } finally {
        state.loading = false;
    }
    for (const event of state.pending) showReceipt(event);
    state.pending = [];
}

function showReceipt(event) {
    const receipts = document.getElementById("receipts");
    if (event.port !== state.chosen || !receipts) return;
    if (document.getElementById("receipt-" + event.port + "-" + event.receipt.name)) return;
    const empty = document.getElementById("no-receipts");
    if (empty) empty.remove();
    const card = receiptCard(event.port, event.receipt);
    card.classList.add("fresh");
    receipts.prepend(card);
}

function onReceipt(message) {
    const event = JSON.parse(message.data);
    const printer = state.printers.get(event.port);
    if (!printer) return;
    printer.printed = event.printed;
    const link = document.getElementById("printer-" + event.port);
    if (link) link.querySelector(".count").textContent = String(event.printed);
    if (event.port !== state.chosen) {
        if (link) link.classList.add("new");
        return;
    }
    if (state.loading) state.pending.push(event);
    else showReceipt(event);
}

function onPrinter(message) {
    const event = JSON.parse(message.data);
    if (event.port === state.chosen) refreshPrinterState(event.port).catch(() => {});
}

function listen() {
    const live = document.getElementById("live");
    const source = new EventSource("/events");
    source.addEventListener("open", () => {
        state.live = true;
        live.className = "live";
        live.textContent = "New receipts appear here as they are printed.";
    });
    source.addEventListener("receipt", onReceipt);
    source.addEventListener("printer", onPrinter);
    // Newer pages took this one's place among those the printer keeps up to date.
    source.addEventListener("replaced", () => {
        source.close();
        state.live = false;
        live.className = "live off";
        live.textContent = "Not kept up to date: the virtual printer keeps at most " + state.maxStreams +
            " pages up to date, and a newer one took this page's place. Reload it to follow the printer again.";
    });
    source.addEventListener("error", () => {
        state.live = false;
        live.className = "live off";
        live.textContent = source.readyState === EventSource.CLOSED
            ? "Not kept up to date: the virtual printer has stopped, or keeps no page up to date. Reload this page " +
              "to try again."
            : "The virtual printer cannot be reached; trying again…";
    });
}

async function start() {
    const list = await getJson("/api/printers");
    state.maxStreams = list.maxStreams;
    for (const printer of list.printers) state.printers.set(printer.port, printer);
    const wanted = Number(location.hash.slice(1));
    state.chosen = state.printers.has(wanted) ? wanted : (state.printers.keys().next().value || 0);
    renderList();
    listen();
    await choose(state.chosen);
    window.addEventListener("hashchange", () => choose(Number(location.hash.slice(1))));
}

start().catch((error) => {
    document.getElementById("printer").replaceChildren(el("p", { class: "empty" }, "Cannot load: " + error.message));
});
