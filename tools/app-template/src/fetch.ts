// fetch() for an engine without it, over XMLHttpRequest: enough of the standard for JSON and text
// APIs (method, headers, body; ok, status, headers, text(), json(), arrayBuffer()). Local files and
// the packed application's own files (file:, qrc:) answer with status 0, which counts as 200 here.
// esbuild injects this module into the bundle; an engine that has fetch keeps its own.

interface FetchInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string | ArrayBuffer | Blob | FormData | null;
  credentials?: 'omit' | 'same-origin' | 'include';
}

class PolyfillHeaders {
  private map: Record<string, string> = {};
  constructor(raw: string) {
    for (const line of raw.split(/\r?\n/)) {
      const colon = line.indexOf(':');
      if (colon > 0) this.map[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    }
  }
  get(name: string): string | null {
    const value = this.map[name.toLowerCase()];
    return value === undefined ? null : value;
  }
  has(name: string): boolean {
    return name.toLowerCase() in this.map;
  }
  forEach(callback: (value: string, name: string) => void): void {
    for (const name of Object.keys(this.map)) callback(this.map[name], name);
  }
}

class PolyfillResponse {
  readonly ok: boolean;
  constructor(
    private readonly body: ArrayBuffer,
    readonly status: number,
    readonly statusText: string,
    readonly headers: PolyfillHeaders,
    readonly url: string,
  ) {
    this.ok = status >= 200 && status < 300;
  }
  text(): Promise<string> {
    return Promise.resolve(decodeUtf8(this.body));
  }
  json(): Promise<unknown> {
    return this.text().then((text) => JSON.parse(text));
  }
  arrayBuffer(): Promise<ArrayBuffer> {
    return Promise.resolve(this.body.slice(0));
  }
}

function decodeUtf8(buffer: ArrayBuffer): string {
  const bytes = new Uint8Array(buffer);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode.apply(null, Array.prototype.slice.call(bytes, i, i + 0x8000));
  try {
    return decodeURIComponent(escape(binary));
  } catch (e) {
    return binary; // not UTF-8: the bytes as Latin-1
  }
}

function polyfillFetch(input: string | { url: string }, init: FetchInit = {}): Promise<PolyfillResponse> {
  return new Promise((resolve, reject) => {
    const url = typeof input === 'string' ? input : input.url;
    const xhr = new XMLHttpRequest();
    xhr.open(init.method || 'GET', url, true);
    xhr.responseType = 'arraybuffer';
    xhr.withCredentials = init.credentials === 'include';
    const headers = init.headers || {};
    for (const name of Object.keys(headers)) xhr.setRequestHeader(name, headers[name]);
    xhr.onload = () => {
      const local = !/^https?:/i.test(xhr.responseURL || url);
      const status = xhr.status === 0 && local ? 200 : xhr.status;
      resolve(new PolyfillResponse(xhr.response || new ArrayBuffer(0), status, xhr.statusText,
        new PolyfillHeaders(xhr.getAllResponseHeaders()), xhr.responseURL || url));
    };
    xhr.onerror = () => reject(new TypeError('Network request failed: ' + url));
    xhr.ontimeout = () => reject(new TypeError('Network request timed out: ' + url));
    xhr.send(init.body === undefined ? null : (init.body as XMLHttpRequestBodyInit | null));
  });
}

const scope = window as unknown as { fetch?: unknown };
if (typeof scope.fetch !== 'function') scope.fetch = polyfillFetch;

export {};
