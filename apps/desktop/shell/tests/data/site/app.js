// Reports what the page could and could not do, then answers events. The
// query parameter `page` picks the scenario. Top-level await works only in a
// module script, so reaching any command proves the module loaded.
const bridge = window.__SWAYLET__;
const page = new URLSearchParams(location.search).get("page");

async function rejection(promise) {
  try {
    await promise;
    return null;
  } catch (error) {
    return error;
  }
}

function pictureLoaded() {
  const picture = document.getElementById("picture");
  if (picture.complete) return Promise.resolve(picture.naturalWidth > 0);
  return new Promise((resolve) => {
    picture.addEventListener("load", () => resolve(true));
    picture.addEventListener("error", () => resolve(false));
  });
}

function storageProbe() {
  try {
    localStorage.setItem("probe", "kept");
    return localStorage.getItem("probe");
  } catch (error) {
    return "error: " + error;
  }
}

async function main() {
  const report = {
    page,
    inlineScriptRan: window.inlineRan === true,
    dataScriptRan: window.dataScriptRan === true,
    pictureLoaded: await pictureLoaded(),
    inlineStyle: getComputedStyle(document.getElementById("inline-style")).color,
    styleSheet: getComputedStyle(document.body).backgroundColor,
    storage: storageProbe(),
    policy: await fetch("/index.html").then((r) => r.headers.get("content-security-policy"), (e) => "fetch failed " + e),
    contentType: await fetch("/style.css").then((r) => r.headers.get("content-type"), (e) => "fetch failed " + e),
    openedWindow: window.open("https://example.org/") !== null,
  };
  bridge.listen("ping", (payload) => {
    bridge.invoke("pong", { payload });
  });
  const unlisten = bridge.listen("ping", () => bridge.invoke("pong", { payload: "unlistened" }));
  unlisten();

  const reply = await bridge.invoke("report", report);
  const errors = {
    unknown: await rejection(bridge.invoke("no_such_command")),
    refusedPlugin: await rejection(bridge.invoke("plugin:window|close")),
    ungrantedPlugin: await rejection(bridge.invoke("plugin:window|hide")),
    unimplemented: await rejection(bridge.invoke("plugin:app|version")),
    failing: await rejection(bridge.invoke("fail", { why: "because" })),
    badArgs: await rejection(bridge.invoke("report", [1, 2])),
  };
  const slow = await bridge.invoke("slow_echo", { value: [1, "two", { three: 3 }] });
  await bridge.invoke("ready", { reply, errors, slow });
}

if (page === "main") {
  await main();
} else if (page === "quick") {
  await bridge.invoke("plugin:window|set_size", { width: 300, height: 200 });
  await bridge.invoke("plugin:window|hide", {});
  await bridge.invoke("ready", {});
} else if (page === "away") {
  await bridge.invoke("leaving", {});
  location.href = "https://example.org/";
  setTimeout(() => {
    location.href = "/index.html?page=arrived";
  }, 500);
} else if (page === "small") {
  await bridge.invoke("ready", { composited: window.__SWAYLET_COMPOSITED__ });
} else if (page === "moving") {
  // An opaque box moves once; where it was must show the ground again. As
  // our views do, the page keeps its ground clear only when told it shows
  // cleanly, else it keeps the style sheet's opaque one.
  if (window.__SWAYLET_COMPOSITED__) document.body.style.background = "transparent";
  const box = document.createElement("div");
  box.style.cssText = "position: fixed; left: 0; top: 0; width: 40px; height: 40px; background: rgb(255, 0, 0)";
  document.body.append(box);
  const frames = (count) =>
    new Promise((resolve) => {
      const step = () => (--count <= 0 ? resolve() : requestAnimationFrame(step));
      requestAnimationFrame(step);
    });
  await frames(10);
  box.style.left = "100px";
  await frames(10);
  await bridge.invoke("ready", { composited: window.__SWAYLET_COMPOSITED__ });
} else if (page === "shaped") {
  // A window that covers its content alone: a red card with rounded corners
  // that moves within the page's one content box, on a clear ground, and a
  // blue mark drawn outside that box.
  document.body.style.background = "transparent";
  const card = document.createElement("div");
  card.style.cssText =
    "position: fixed; left: 10px; top: 10px; width: 60px; height: 40px; border-radius: 10px; background: rgb(255, 0, 0)";
  const mark = document.createElement("div");
  mark.style.cssText = "position: fixed; left: 150px; top: 65px; width: 20px; height: 10px; background: rgb(0, 0, 255)";
  document.body.append(card, mark);
  const frames = (count) =>
    new Promise((resolve) => {
      const step = () => (--count <= 0 ? resolve() : requestAnimationFrame(step));
      requestAnimationFrame(step);
    });
  await bridge.invoke("plugin:window|set_content_boxes", {
    boxes: [{ x: 0, y: 0, width: 200, height: 60 }],
  });
  await frames(10);
  await bridge.invoke("ready", { composited: window.__SWAYLET_COMPOSITED__ });
  await new Promise((resolve) => bridge.listen("move", resolve));
  card.style.left = "110px";
  await frames(10);
  await bridge.invoke("report", { moved: true });
} else if (page === "clipboard") {
  // A click anywhere copies the page's picture as an "image/png" item, made
  // inside the click as the share maker makes it.
  document.body.style.minHeight = "100vh";
  document.addEventListener("click", () => {
    const picture = document.getElementById("picture").src;
    const bytes = Uint8Array.from(atob(picture.split(",")[1]), (c) => c.charCodeAt(0));
    const png = Promise.resolve(new Blob([bytes], { type: "image/png" }));
    let writing;
    try {
      writing = navigator.clipboard.write([new ClipboardItem({ "image/png": png })]);
    } catch (error) {
      writing = Promise.reject(error);
    }
    writing.then(
      () => bridge.invoke("report", { copied: "yes" }),
      (error) => bridge.invoke("report", { copied: "no: " + error }),
    );
  });
  await bridge.invoke("ready", {});
} else if (page === "arrived") {
  await bridge.invoke("arrived", { url: location.href });
}
